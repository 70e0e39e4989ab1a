// Which hosts may be reached over plain http: this machine only, decided by parsing the address.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "net/Session.h"
#include "net/Transport.h"

namespace {

// Each host goes straight to the check, with no session or socket. The true rows cover letter
// case, brackets and the long form of ::1; the false rows are near misses of those.
TEST(LoopbackHost, OnlyParsedLoopbackAddressesAndLocalhostPass) {
    struct Case {
        std::string host;
        bool loopback;
    } cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"127.1.2.3", true},
        {"::1", true},
        {"[::1]", true},
        {"0:0:0:0:0:0:0:1", true},
        // Look like addresses but are names: curl would resolve them.
        {"127.0.0.256", false},
        {"127...", false},
        {"127.0.0.08", false},
        {"127.1.2.99999", false},
        {"127.1", false},
        {"127.0.0.1.", false},
        {"0x7f.0.0.1", false},
        {"127.0.0.1 ", false},
        {std::string("127.0.0.1\0.evil.example", 23), false},
        {"127.0.0.1.evil.example", false},
        // Addresses, but not loopback.
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"::ffff:127.0.0.1", false},
        {"[::2]", false},
        {"localhost.evil.example", false},
        {"", false},
        {"[]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(net::isLoopbackHost(c.host), c.loopback) << c.host;
}

class LoopbackRefusal : public vtest::Fixture {
  protected:
    LoopbackRefusal() : Fixture(vtest::Queues::Threaded) {}
};

TEST_F(LoopbackRefusal, PlainHTTPToANameThatLooksLikeLoopbackIsRefusedBeforeSending) {
    // These three hosts are also false rows in the table above; here they go through a whole
    // request.
    for (const char* base : {"http://127.0.0.256:1/x", "http://127.1.2.99999/x", "http://127.0.0.08:1/x"}) {
        auto session = net::SessionManager::create(base);
        fnd::ErrorPtr error;
        int calls = 0;
        // The callback writes to locals of this pass by reference, so the pass waits for it before
        // they go out of scope.
        session->request("GET", "browse", {}, [&](auto, fnd::Value, fnd::ErrorPtr e) {
            error = e;
            ++calls;
        });
        ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }, 10)) << base;
        ASSERT_TRUE(error) << base;
        // The exact code matters: a failed lookup or connection would also give an error, but not
        // this one.
        EXPECT_EQ(error->code(), net::kErrorAppTransportSecurityRequiresSecureConnection) << base;
    }
}

}  // namespace

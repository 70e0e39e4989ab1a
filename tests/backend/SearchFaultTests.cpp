// Search over the sample catalogue's accented titles, and the slow-search fault that holds one
// query's replies while others answer.

#include <future>

#include "BackendTestSupport.h"

namespace vantor::backend::testing {
namespace {

constexpr const char* kSearch = "/tsoffice/client/ios/search";
constexpr const char* kSuggestions = "/tsoffice/client/ios/search/suggestions";

// The accented letters take two bytes each in UTF-8, so folding single ASCII bytes would not match
// them: Ö is C3 96 and ö is C3 B6.
TEST_F(BackendTest, SearchFoldsAccentedCapitals) {
    const std::string token = signIn();
    struct Case {
        const char* path;
        const char* query;
        // Compared as a whole, order included; an empty list means a 200 reply without items.
        std::vector<std::string> titles;
    } cases[] = {
        {kSearch, "ÖRESUND", {"Öresund Nights"}},
        {kSearch, "CAFÉ", {"Café Soleil"}},
        {kSearch, "café", {"Café Soleil"}},
        {kSearch, "cafe", {}},                   // accents are letters of their own
        {kSearch, "Björn", {"Öresund Nights"}},  // its director
        {kSuggestions, "Björn", {}},             // suggestions read titles only
        {kSuggestions, "ör", {"Öresund Nights", "Örnungens äventyr"}},
        {kSuggestions, "ÄVENTYR", {"Örnungens äventyr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.query);
        auto res = get(c.path, {{"query", c.query}}, token);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(Doc(res->body).all("//item/title"), c.titles);
    }
}

TEST_F(BackendTest, TheSlowSearchHoldsOneQueryUntilReleased) {
    const std::string token = signIn();
    // Set in capitals while the request below uses small letters, so the fault must fold case as
    // the search does. The minute's hold outlasts the 20 second wait below, so the reply cannot
    // slip out before the checks.
    server.setSlowSearch("ÖRESUND", std::chrono::milliseconds(60000));
    // The server says when it holds the reply; the count is already up when it does.
    auto holding = std::make_shared<std::promise<size_t>>();
    // The handler shares ownership of the promise, which can be set only once: a second call would
    // throw.
    server.setSlowSearchHeldHandler([this, holding] { holding->set_value(server.slowSearchesWaiting()); });
    // The request blocks until the release, so it needs a thread of its own. The "no reply" entry
    // tells a failed request from an empty result.
    auto held = std::async(std::launch::async, [this, token] {
        auto res = get(kSearch, {{"query", "öresund"}}, token);
        return res ? Doc(res->body).all("//item/title") : std::vector<std::string>{"no reply"};
    });
    auto heldCount = holding->get_future();
    ASSERT_EQ(heldCount.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(heldCount.get(), 1u);
    server.setSlowSearchHeldHandler(nullptr);

    // Another query answers while the first is held.
    auto other = get(kSuggestions, {{"query", "café"}}, token);
    ASSERT_TRUE(other);
    EXPECT_EQ(Doc(other->body).all("//item/title"), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(server.slowSearchesWaiting(), 1u);

    // Must come before held.get(), which would otherwise wait out the whole minute.
    server.releaseSlowSearches();
    EXPECT_EQ(held.get(), std::vector<std::string>{"Öresund Nights"});
    EXPECT_EQ(server.slowSearchesWaiting(), 0u);
}

TEST_F(BackendTest, TheSlowSearchIsSwitchedByControlRequests) {
    auto c = client();
    EXPECT_EQ(c->Post("/_control/fault?mode=slow-search&ms=10")->status, 400) << "no query";
    EXPECT_EQ(c->Post("/_control/fault?mode=slow-search&query=x&ms=soon")->status, 400);
    // The percent-encoded bytes C3 A9 are é, so this sets the fault for "Café", which the search
    // in capitals below then meets.
    EXPECT_EQ(c->Post("/_control/fault?mode=slow-search&query=Caf%C3%A9&ms=1")->status, 200);
    const std::string token = signIn();
    auto res = get(kSearch, {{"query", "CAFÉ"}}, token);  // waits a millisecond
    ASSERT_TRUE(res);
    EXPECT_EQ(Doc(res->body).all("//item/title"), std::vector<std::string>{"Café Soleil"});
    EXPECT_EQ(c->Post("/_control/fault?mode=none")->status, 200);
    EXPECT_EQ(server.slowSearchesWaiting(), 0u);
}

}  // namespace
}  // namespace vantor::backend::testing

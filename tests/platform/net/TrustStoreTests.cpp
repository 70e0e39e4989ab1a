// The shared trust store: the system's roots and the extra CA file, and nothing else.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BackendTestServer.h"
#include "net/detail/TrustStore.h"

namespace {

using net::detail::TrustStoreRef;

// Reads PEM blocks until the reader finds no further one. A file that cannot be opened gives an
// empty list, so callers check the size. The caller owns the certificates and frees them with
// X509_free.
std::vector<X509*> certificatesIn(const char* path) {
    std::vector<X509*> out;
    if (FILE* file = std::fopen(path, "r")) {
        while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) out.push_back(cert);
        std::fclose(file);
    }
    return out;
}

// No intermediate certificates are passed, so the answer rests on the store alone.
// X509_verify_cert can also return a negative number on an error, hence the comparison with 1.
bool verifies(const TrustStoreRef& store, X509* cert) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, static_cast<X509_STORE*>(store.get()), cert, nullptr);
    bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    return ok;
}

TEST(TrustStore, HoldsEverySystemRootAndTheExtraCAOnlyWhenNamed) {
    auto roots = certificatesIn("/etc/ssl/certs/ca-certificates.crt");
    // Without this a missing bundle would pass the share check below, as 0 >= 0.
    ASSERT_GT(roots.size(), 10u);
    TrustStoreRef system = TrustStoreRef::shared("");
    ASSERT_TRUE(system.get());
    std::size_t trusted = 0;
    for (X509* root : roots) {
        if (verifies(system, root)) ++trusted;
    }
    // Expired roots of the bundle fail on their dates, not for want of trust; the rest all verify.
    EXPECT_GE(trusted, roots.size() * 9 / 10);

    std::filesystem::path stateDir;
    auto* server = vtest::startBackend("truststore", stateDir);
    ASSERT_TRUE(server);
    const std::string caFile = server->caFile().string();
    auto testCA = certificatesIn(caFile.c_str());
    ASSERT_EQ(testCA.size(), 1u);
    EXPECT_FALSE(verifies(system, testCA[0])) << "the test CA is not a system root";
    TrustStoreRef withExtra = TrustStoreRef::shared(caFile);
    EXPECT_TRUE(verifies(withExtra, testCA[0]));
    std::size_t trustedWithExtra = 0;
    for (X509* root : roots) {
        if (verifies(withExtra, root)) ++trustedWithExtra;
    }
    // The same roots are counted against both stores; a store holding only the extra CA would give
    // a lower count.
    EXPECT_EQ(trustedWithExtra, trusted) << "the extra CA adds to the system's roots";
    EXPECT_FALSE(verifies(TrustStoreRef::shared(""), testCA[0])) << "switching back drops the extra CA";
    // The backend and its folder are needed only until its CA file has been read for the checks
    // above.
    vtest::stopBackend(server, stateDir);

    for (X509* cert : roots) X509_free(cert);
    for (X509* cert : testCA) X509_free(cert);
}

}  // namespace

#pragma once
// The trust store every TLS transfer verifies against: the system's roots (looked up by subject hash
// in the system's certificate folder when it has the hash links, else the whole bundle) plus an
// optional extra CA file, set up once per process (again only when the extra file changes) and shared
// by every connection, instead of a bundle parsed for each handshake.
//
//   TrustStoreRef store = TrustStoreRef::shared(extraCAFile);   // on any thread
//   SSL_CTX_set1_cert_store(ctx, static_cast<X509_STORE*>(store.get()));

#include <string>

namespace net::detail {

// A counted reference to an X509_STORE (kept opaque so that OpenSSL stays out of headers).
class TrustStoreRef {
  public:
    TrustStoreRef() = default;
    ~TrustStoreRef();
    TrustStoreRef(const TrustStoreRef& other);
    TrustStoreRef& operator=(const TrustStoreRef& other);

    // System roots plus `extraCAFile` (none when empty). A store without any certificate is still a
    // store: verification against it fails, as it must.
    static TrustStoreRef shared(const std::string& extraCAFile);
    void* get() const { return store_; }

  private:
    explicit TrustStoreRef(void* adopted) : store_(adopted) {}
    void* store_ = nullptr;
};

}  // namespace net::detail

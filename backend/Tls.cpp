/*
 * Makes P-256 keys and X.509 certificates with OpenSSL for a TLS server on the local machine.
 * prepare keeps a CA and a server pair in a state folder, reuses them while they still hold and
 * fills a Material; mintRefused works on that Material afterwards, swapping in a certificate that
 * a client trusting the CA should reject. makeAuthority and issue do the same kind of work in
 * memory, passing PEM text and touching no files. Every certificate is built by makeCertificate,
 * and failures come back as false with a reason in error.
 */
#include "Tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "FileIO.h"

namespace vantor::backend::tls {

namespace {

// One deleter with an overload per OpenSSL type, so each unique_ptr below picks the matching free
// function by its pointer type.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;

constexpr long kDay = 24 * 60 * 60;
constexpr long kCaLifetime = 3650 * kDay;
// Counted from now; as notBefore lies a day back by default, such a certificate spans 398 days in
// all.
constexpr long kServerLifetime = 397 * kDay;
constexpr long kRenewMargin = 2 * kDay;  // renew a certificate this close to its end

// Takes the oldest queued OpenSSL error, the one nearest the cause, then empties the queue so that
// the rest cannot turn up in a later message. With nothing queued the result is just `what`.
std::string openSslError(const char* what) {
    unsigned long code = ERR_get_error();
    char text[256] = "";
    if (code) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return std::string(what) + (code ? std::string(": ") + text : std::string());
}

KeyPtr newKey() {
    return KeyPtr(EVP_EC_gen("P-256"));
}

std::string toPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before bio is freed
    // on return.
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

std::string toPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the key without a passphrase; prepare and mintRefused store it with
    // mode 0600.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

CertPtr certFromPem(const std::string& pem) {
    // The BIO reads pem's bytes in place without copying them, so pem must outlive it. Text that
    // doesn't parse gives a null pointer and leaves an error queued.
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr keyFromPem(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets the extension text refer to certificates: "hash" is computed from the
    // subject's key, "keyid" is copied from the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so ext is still ours to free; -1 appends it after the others.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setRandomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // BN_bin2bn reads the bytes as an unsigned big-endian number. With the top bit cleared (0xFF
    // becomes 0x7F) the serial stays below 2^127, and its DER form needs no leading zero byte.
    bytes[0] &= 0x7F;  // positive
    std::unique_ptr<BIGNUM, Free> bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

// Writes into the certificate's own name object. OpenSSL limits a common name to 64 characters, so
// a longer one fails here.
bool setName(X509_NAME* name, const char* commonName) {
    return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>("Vantor local back end"), -1, -1,
                                      0) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1;
}

// serverCertificateUsable has to check a name added here too, or a stored certificate without it
// goes on being reused.
constexpr const char* kServerNames = "IP:127.0.0.1,IP:::1,DNS:localhost";

// A certificate for key, signed by issuerKey (itself when issuer is null), valid from `notBefore`
// seconds from now (a day back by default) for `lifetime` seconds from now.
CertPtr makeCertificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool isCa, long lifetime,
                        const char* commonName = nullptr, const char* names = kServerNames,
                        long notBefore = -kDay) {
    CertPtr cert(X509_new());
    // Version numbers count from 0, so 2 means X.509 v3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())) return nullptr;
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);  // tolerate a clock a little behind
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime);
    if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
    if (!commonName) commonName = isCa ? "Vantor Test CA" : "127.0.0.1";
    if (!setName(X509_get_subject_name(cert.get()), commonName)) return nullptr;
    // A self-signed certificate is its own signer, so its subject must be set before the issuer
    // name is copied from it.
    X509* signer = issuer ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1) return nullptr;

    // The order matters when self-signed: the authority key identifier is read from the signer,
    // here the same certificate, which must already carry its subject key identifier.
    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
              addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        // pathlen:0 lets this CA sign end certificates but no further CAs.
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert.get(), signer, NID_subject_alt_name, names);
    }
    if (!ok) return nullptr;
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, 0 on failure.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) return nullptr;
    return cert;
}

// True when the certificate has begun and has more than kRenewMargin left: with 36 hours to go it
// already counts as ended. X509_cmp_time returns 0 for an unreadable time, which fails both
// comparisons.
bool stillValid(X509* cert) {
    time_t soon = time(nullptr) + kRenewMargin;
    return X509_cmp_time(X509_get0_notAfter(cert), &soon) > 0 &&
           X509_cmp_current_time(X509_get0_notBefore(cert)) < 0;
}

// X509_check_issued compares names and key identifiers but not the signature, so X509_verify is
// needed beside it. Any failed check makes prepare issue a new pair.
bool serverCertificateUsable(X509* cert, EVP_PKEY* key, X509* ca, EVP_PKEY* caKey) {
    return X509_check_private_key(cert, key) == 1 && X509_verify(cert, caKey) == 1 &&
           X509_check_issued(ca, cert) == X509_V_OK && X509_check_ip_asc(cert, "127.0.0.1", 0) == 1 &&
           X509_check_host(cert, "localhost", 0, 0, nullptr) == 1 && stillValid(cert);
}

}  // namespace

bool prepare(const std::filesystem::path& stateDir, Material& out, std::string& error) {
    if (!fileio::ensurePrivateFolder(stateDir, error)) return false;
    const auto caPath = stateDir / "ca.pem";
    const auto caKeyPath = stateDir / "ca-key.pem";
    const auto certPath = stateDir / "server.pem";
    const auto keyPath = stateDir / "server-key.pem";

    CertPtr ca;
    KeyPtr caKey;
    if (auto pem = fileio::read(caPath)) ca = certFromPem(*pem);
    if (auto pem = fileio::read(caKeyPath)) caKey = keyFromPem(*pem);
    // Both files must parse, belong together and be in date; otherwise key and certificate are
    // replaced as a pair.
    bool caReused = ca && caKey && X509_check_private_key(ca.get(), caKey.get()) == 1 && stillValid(ca.get());
    if (!caReused) {
        caKey = newKey();
        // The comma operator sets error first, then returns false.
        if (!caKey) return error = openSslError("cannot make the CA key"), false;
        ca = makeCertificate(caKey.get(), nullptr, caKey.get(), true, kCaLifetime);
        if (!ca) return error = openSslError("cannot make the CA certificate"), false;
        // The key first: a CA file without its key would be replaced on the next start anyway.
        if (!fileio::writeAtomically(caKeyPath, toPem(caKey.get()), 0600, error) ||
            !fileio::writeAtomically(caPath, toPem(ca.get()), 0644, error))
            return false;
    }

    CertPtr cert;
    KeyPtr key;
    // A new CA cannot have signed the stored server certificate, so that pair is not even read;
    // the null pointers lead to a new one below.
    if (caReused) {
        if (auto pem = fileio::read(certPath)) cert = certFromPem(*pem);
        if (auto pem = fileio::read(keyPath)) key = keyFromPem(*pem);
    }
    if (!(cert && key && serverCertificateUsable(cert.get(), key.get(), ca.get(), caKey.get()))) {
        // Parsing or checking the stored pair may have queued errors, and openSslError would
        // report the oldest of them instead of the real cause of a failure below.
        ERR_clear_error();
        key = newKey();
        if (!key) return error = openSslError("cannot make the server key"), false;
        cert = makeCertificate(key.get(), ca.get(), caKey.get(), false, kServerLifetime);
        if (!cert) return error = openSslError("cannot make the server certificate"), false;
        // If only the key gets written, it no longer matches the old certificate, and the next
        // start issues a new pair.
        if (!fileio::writeAtomically(keyPath, toPem(key.get()), 0600, error) ||
            !fileio::writeAtomically(certPath, toPem(cert.get()), 0644, error))
            return false;
    }

    out.caFile = caPath;
    out.certificatePem = toPem(cert.get());
    out.privateKeyPem = toPem(key.get());
    if (out.certificatePem.empty() || out.privateKeyPem.empty())
        return error = openSslError("cannot encode the server certificate"), false;
    return true;
}

// Needs `out` as prepare filled it, since the CA is read from out.caFile. The results go to files
// of their own, leaving the stored server pair as it was.
bool mintRefused(const std::filesystem::path& stateDir, ServedCertificate kind, Material& out,
                 std::string& error) {
    CertPtr ca;
    KeyPtr caKey;
    if (auto pem = fileio::read(out.caFile)) ca = certFromPem(*pem);
    if (auto pem = fileio::read(stateDir / "ca-key.pem")) caKey = keyFromPem(*pem);
    if (!ca || !caKey) return error = "the test CA cannot be read", false;
    KeyPtr key = newKey();
    if (!key) return error = openSslError("cannot make a key"), false;
    CertPtr cert;
    std::string file;
    switch (kind) {
        case ServedCertificate::WrongHost:
            // Signed by the CA and in date, so only the names are wrong.
            cert = makeCertificate(key.get(), ca.get(), caKey.get(), false, kServerLifetime,
                                   "wrong-host.example", "DNS:wrong-host.example");
            file = "wrong-host";
            break;
        case ServedCertificate::Expired:
            // Both times lie in the past: valid from two days ago until one day ago, with the
            // right names and issuer.
            cert = makeCertificate(key.get(), ca.get(), caKey.get(), false, -kDay, nullptr, kServerNames,
                                   -2 * kDay);
            file = "expired";
            break;
        case ServedCertificate::SelfSigned:
            // Names and dates are right, but it is signed with its own key and so doesn't chain to
            // the CA.
            cert = makeCertificate(key.get(), nullptr, key.get(), false, kServerLifetime);
            file = "self-signed";
            break;
        case ServedCertificate::Valid:
            // Leaves the certificate from prepare in `out`.
            return true;
    }
    if (!cert) return error = openSslError(("cannot make the " + file + " certificate").c_str()), false;
    out.certificatePem = toPem(cert.get());
    out.privateKeyPem = toPem(key.get());
    return fileio::writeAtomically(stateDir / (file + "-key.pem"), out.privateKeyPem, 0600, error) &&
           fileio::writeAtomically(stateDir / (file + ".pem"), out.certificatePem, 0644, error);
}

// The authority exists only as the PEM text in `out`; pass it to issue to sign certificates with
// it.
bool makeAuthority(const std::string& commonName, Issued& out, std::string& error) {
    KeyPtr key = newKey();
    if (!key) return error = openSslError("cannot make a key"), false;
    CertPtr cert = makeCertificate(key.get(), nullptr, key.get(), true, kCaLifetime, commonName.c_str());
    if (!cert) return error = openSslError("cannot make the authority"), false;
    out.certificatePem = toPem(cert.get());
    out.privateKeyPem = toPem(key.get());
    return true;
}

namespace {

// Takes ownership of key, which may be null when newKey failed. `names` uses OpenSSL's
// subjectAltName syntax, as kServerNames does.
bool issueFor(const Issued& authority, const std::string& commonName, const std::string& names, KeyPtr key,
              Issued& out, std::string& error) {
    CertPtr ca = certFromPem(authority.certificatePem);
    KeyPtr caKey = keyFromPem(authority.privateKeyPem);
    if (!ca || !caKey) return error = "the authority cannot be read", false;
    if (!key) return error = openSslError("cannot make a key"), false;
    CertPtr cert = makeCertificate(key.get(), ca.get(), caKey.get(), false, kServerLifetime,
                                   commonName.c_str(), names.c_str());
    if (!cert) return error = openSslError("cannot issue the certificate"), false;
    out.certificatePem = toPem(cert.get());
    out.privateKeyPem = toPem(key.get());
    return true;
}

}  // namespace

bool issue(const Issued& authority, const std::string& commonName, const std::string& names, Issued& out,
           std::string& error) {
    return issueFor(authority, commonName, names, newKey(), out, error);
}

// Certifies an existing key, so a certificate can be replaced while its public key stays the same.
bool issue(const Issued& authority, const std::string& commonName, const std::string& names,
           const std::string& privateKeyPem, Issued& out, std::string& error) {
    KeyPtr key = keyFromPem(privateKeyPem);
    if (!key) return error = "the key cannot be read", false;
    return issueFor(authority, commonName, names, std::move(key), out, error);
}

}  // namespace vantor::backend::tls

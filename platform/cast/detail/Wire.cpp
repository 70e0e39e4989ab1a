/*
 * Encodes and splits the length-prefixed protobuf frames of a receiver connection, and builds and
 * checks the device-authentication exchange. Outgoing frames pass through encodeFrame; received
 * bytes go into FrameReader::append and come out of next() one frame at a time. For
 * authentication, the nonce given to makeAuthChallenge must be kept and handed to
 * verifyAuthResponse with the certificate of the same TLS connection, because the signature covers
 * both. The functions share no state; only FrameReader remembers anything between calls.
 */
#include "cast/detail/Wire.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

#include "cast_wire.pb.h"

namespace cast::detail {

namespace {

namespace pb = vantor::castwire;

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct StoreFree {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};
// Frees the certificates along with the stack, so a certificate that has been pushed must have no
// other owner.
struct StackFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

constexpr int kMinimumDeviceKeyBits = 2048;

X509Ptr fromDer(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, long(der.size()));
    // d2i_X509 moves `p` past what it read. Bytes left over after the certificate make the whole
    // input invalid.
    if (cert && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        X509_free(cert);
        return nullptr;
    }
    return X509Ptr(cert);
}

}  // namespace

std::string encodeFrame(const Frame& frame) {
    pb::CastMessage message;
    message.set_protocol_version(pb::CastMessage::CASTV2_1_0);
    message.set_source_id(frame.source);
    message.set_destination_id(frame.destination);
    message.set_namespace_(frame.protocolNamespace);
    if (frame.binary) {
        message.set_payload_type(pb::CastMessage::BINARY);
        message.set_payload_binary(frame.payload);
    } else {
        message.set_payload_type(pb::CastMessage::STRING);
        message.set_payload_utf8(frame.payload);
    }
    // Measured before anything is allocated, so an oversized message costs no buffer and the casts
    // to int below cannot overflow.
    const std::size_t size = message.ByteSizeLong();
    if (size > kMaxMessageSize) return {};
    std::string out(4 + size, '\0');
    // Most significant byte first: a size of 300 (0x012C) is written as 00 00 01 2C.
    out[0] = char((size >> 24) & 0xff);
    out[1] = char((size >> 16) & 0xff);
    out[2] = char((size >> 8) & 0xff);
    out[3] = char(size & 0xff);
    if (!message.SerializeToArray(out.data() + 4, int(size))) return {};
    return out;
}

void FrameReader::append(const char* data, std::size_t size) {
    // After a failure new bytes are dropped, so a broken stream cannot make the buffer grow.
    if (failed_) return;
    // When everything has been consumed the buffer can be emptied without moving any bytes.
    if (offset_ > 0 && offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    buffer_.append(data, size);
}

// One append() may complete several frames, so call this until it answers nothing. Nothing means
// either that more bytes are needed or that the stream is broken; failed() tells which.
std::optional<Frame> FrameReader::next() {
    if (failed_ || buffer_.size() - offset_ < 4) return std::nullopt;
    // Read as unsigned bytes: a plain char may be signed, and a byte of 0x80 or more would then
    // spoil the length.
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + offset_);
    const std::size_t length =
        (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    // Checked before waiting for the body; otherwise a huge length would keep the reader
    // collecting bytes for a frame it will not accept.
    if (length > kMaxMessageSize) {
        failed_ = true;
        return std::nullopt;
    }
    // `offset_` has not moved yet, so the next call reads the same prefix again. A length of 300
    // needs 304 bytes in the buffer.
    if (buffer_.size() - offset_ - 4 < length) return std::nullopt;
    pb::CastMessage message;
    // Partial parse and our own check: a missing field is the peer's fault, not a line in our log.
    const bool parsed =
        message.ParsePartialFromArray(buffer_.data() + offset_ + 4, int(length)) && message.IsInitialized();
    offset_ += 4 + length;
    // Erasing moves the remaining bytes, so it waits until over 4096 bytes are consumed and they
    // make up more than half of the buffer: 5000 of 8000 is erased, 5000 of 12000 is not. It must
    // come after the parse, which reads from the buffer.
    if (offset_ > 4096 && offset_ * 2 > buffer_.size()) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    const bool binary = message.payload_type() == pb::CastMessage::BINARY;
    // The payload has to be in the field that the declared type names; one sent in the other field
    // breaks the stream just as a parse error does.
    if (!parsed || (binary ? !message.has_payload_binary() : !message.has_payload_utf8())) {
        failed_ = true;
        return std::nullopt;
    }
    Frame frame;
    frame.source = message.source_id();
    frame.destination = message.destination_id();
    frame.protocolNamespace = message.namespace_();
    frame.binary = binary;
    frame.payload = binary ? message.payload_binary() : message.payload_utf8();
    return frame;
}

std::string makeAuthChallenge(const std::string& nonce) {
    pb::DeviceAuthMessage message;
    auto* challenge = message.mutable_challenge();
    challenge->set_signature_algorithm(pb::RSASSA_PKCS1v15);
    challenge->set_sender_nonce(nonce);
    challenge->set_hash_algorithm(pb::SHA256);
    return message.SerializeAsString();
}

// Goes from cheap to costly: what the answer declares, then the certificate chain, then the
// signature. The device's key is used only after its certificate has been verified.
std::string verifyAuthResponse(std::string_view payload, const std::string& nonce,
                               const std::string& peerCertificateDer, const std::string& trustRootsPem) {
    // OpenSSL's error queue belongs to the thread, and entries left in it could be mistaken for
    // errors of a later TLS call there. Being declared first, this is destroyed last, after the
    // other cleanup.
    struct ClearErrors {
        ~ClearErrors() { ERR_clear_error(); }
    } clearErrors;
    pb::DeviceAuthMessage message;
    if (!message.ParsePartialFromArray(payload.data(), int(payload.size())) || !message.IsInitialized())
        return "the answer does not parse";
    if (message.has_error()) return "the receiver reported an authentication error";
    if (!message.has_response()) return "the answer carries no response";
    const auto& response = message.response();

    // No hash named reads as SHA-1, as it does for the receiver; an unknown one reads the same way.
    if (response.hash_algorithm() != pb::SHA256) return "the answer is not signed with SHA-256, as asked";
    const bool pss = response.signature_algorithm() == pb::RSASSA_PSS;
    if (!pss && response.signature_algorithm() != pb::RSASSA_PKCS1v15)
        return "the answer names no RSA signature scheme";
    // The echo is optional. Without it the nonce is still checked, as part of the signed data.
    if (response.has_sender_nonce() && response.sender_nonce() != nonce)
        return "the answer echoes another nonce";

    X509Ptr device = fromDer(response.client_auth_certificate());
    if (!device) return "the device certificate does not parse";
    std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
    if (response.intermediate_certificate_size() > 8) return "too many intermediate certificates";
    for (const auto& der : response.intermediate_certificate()) {
        X509Ptr cert = fromDer(der);
        if (!cert) return "an intermediate certificate does not parse";
        if (sk_X509_push(intermediates.get(), cert.get()) == 0) return "out of memory";
        // Ownership passes to the stack only once the push has succeeded; on failure `cert` still
        // frees it.
        cert.release();
    }

    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(trustRootsPem.data(), int(trustRootsPem.size())));
    int roots = 0;
    // Reads one PEM block after another. The null that ends the loop also leaves an error in the
    // queue, which `clearErrors` removes.
    while (X509* root = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        // The store takes its own reference, so ours is released right away.
        X509_STORE_add_cert(store.get(), root);
        X509_free(root);
        ++roots;
    }
    if (roots == 0) return "no trust roots are configured";
    // The context only borrows the store, the device certificate and the intermediates. It is
    // declared after them so that it is destroyed before them.
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> context(X509_STORE_CTX_new());
    if (X509_STORE_CTX_init(context.get(), store.get(), device.get(), intermediates.get()) != 1)
        return "cannot check the device certificate";
    if (X509_verify_cert(context.get()) != 1)
        return std::string("the device certificate is not trusted: ") +
               X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));

    // Both schemes are RSA; a short key would make the signature worth little.
    EVP_PKEY* key = X509_get0_pubkey(device.get());
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return "the device key is not an RSA key";
    if (EVP_PKEY_get_bits(key) < kMinimumDeviceKeyBits) return "the device key is too short";
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* scheme = nullptr;
    // The init call fills in `scheme`, which belongs to `md` and is not freed separately. Padding
    // can be set only after it, and must be set before the verification.
    if (!md || EVP_DigestVerifyInit(md.get(), &scheme, EVP_sha256(), nullptr, key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(scheme, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) <= 0 ||
        (pss && EVP_PKEY_CTX_set_rsa_pss_saltlen(scheme, RSA_PSS_SALTLEN_AUTO) <= 0))
        return "cannot check the signature";
    // Adding the TLS certificate ties the answer to this connection: one signed for a connection
    // with another certificate does not verify.
    const std::string signedData = nonce + peerCertificateDer;
    // Only 1 means a match; a mismatch gives 0 and other failures may be negative, so a plain
    // truth test would accept some errors.
    if (EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(response.signature().data()),
                         response.signature().size(),
                         reinterpret_cast<const unsigned char*>(signedData.data()), signedData.size()) != 1)
        return "the signature does not match this connection";
    return {};
}

// An empty result for a `count` above 0 means the generator failed, so callers must check for it
// before using the bytes.
std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) return {};
    return out;
}

}  // namespace cast::detail

// Device authentication against peers we did not write: a receiver and a sender whose bytes are made
// and read here by hand, with the field numbers and values receivers and senders publish, so neither
// of our own wire descriptions can agree with itself on a mistake.
//
// Challenge: signature_algorithm 1 (enum), sender_nonce 2, hash_algorithm 3 (SHA-1 = 0 when absent,
// SHA-256 = 1). Response: signature 1, client_auth_certificate 2, intermediate_certificate 3
// (repeated), signature_algorithm 4 (RSASSA_PKCS1v15 = 1, RSASSA_PSS = 2), sender_nonce 5,
// hash_algorithm 6, crl 7. Envelope: challenge 1, response 2, error 3 (error_type 1).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CastTestSupport.h"
#include "Receiver.h"
#include "cast/DeviceManager.h"
#include "cast/Errors.h"

namespace {

constexpr const char* kAuthNamespace = "urn:x-cast:com.google.cast.tp.deviceauth";
constexpr const char* kConnectionNamespace = "urn:x-cast:com.google.cast.tp.connection";
// SHA-1 and the unspecified scheme are both 0, but they belong to different fields: the first two
// values go with the hash field, the last three with the signature scheme.
constexpr std::uint64_t kSha1 = 0, kSha256 = 1, kUnspecified = 0, kPkcs1 = 1, kPss = 2;

// ---- protobuf by hand ----

std::string varint(std::uint64_t value) {
    std::string out;
    do {
        const auto low = std::uint8_t(value & 0x7f);
        value >>= 7;
        out += char(value ? low | 0x80 : low);
    } while (value);
    return out;
}

// The key is the field number shifted left by three, with wire type 0 in the low bits, so
// numberField(1, 1) gives 08 01.
std::string numberField(std::uint64_t number, std::uint64_t value) {
    return varint(number << 3) + varint(value);
}

// Wire type 2 means a length comes before the bytes: a 16-byte value in field 2 starts with 12 10.
// Nested messages are built by passing one encoded message as the bytes of another.
std::string bytesField(std::uint64_t number, std::string_view bytes) {
    return varint((number << 3) | 2) + varint(bytes.size()) + std::string(bytes);
}

// One decoded field. Only one of value and bytes is filled, and isBytes tells which; the other
// keeps its default.
struct Field {
    std::uint64_t number = 0;
    bool isBytes = false;
    std::uint64_t value = 0;
    std::string bytes;
};

// The fields of a message in order; none when the bytes are not one made of varint and
// length-delimited fields.
std::optional<std::vector<Field>> decode(std::string_view in) {
    std::size_t at = 0;
    auto readVarint = [&](std::uint64_t& value) {
        value = 0;
        // At most ten bytes are taken, at shifts 0 to 63. A number that runs off the input or
        // still continues after the tenth byte fails, and with it the whole decode.
        for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
            const auto byte = std::uint8_t(in[at++]);
            value |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    };
    std::vector<Field> out;
    while (at < in.size()) {
        std::uint64_t key = 0;
        if (!readVarint(key)) return std::nullopt;
        Field field;
        field.number = key >> 3;
        if ((key & 7) == 0) {
            if (!readVarint(field.value)) return std::nullopt;
        } else if ((key & 7) == 2) {
            std::uint64_t length = 0;
            // Comparing with what is left, not adding length to at, keeps a huge length from
            // wrapping round. The subtraction is sound because at never passes in.size().
            if (!readVarint(length) || length > in.size() - at) return std::nullopt;
            field.isBytes = true;
            field.bytes = std::string(in.substr(at, length));
            at += length;
        } else {
            // Other wire types are refused outright, so a message holding a fixed32 or fixed64
            // field decodes to none and is not partly read.
            return std::nullopt;
        }
        out.push_back(std::move(field));
    }
    return out;
}

// Returns the first match, so later entries of a repeated field are not seen. The pointer leads
// into the vector and is valid only while that vector lives unchanged; null means the field is
// absent.
const Field* fieldOf(const std::vector<Field>& fields, std::uint64_t number) {
    for (const auto& f : fields)
        if (f.number == number) return &f;
    return nullptr;
}

// A framed message with a binary payload: protocol_version 1, source_id 2, destination_id 3,
// namespace 4, payload_type 5 (binary = 1), payload_binary 7.
std::string binaryFrame(std::string_view source, std::string_view destination, std::string_view ns,
                        std::string_view payload) {
    const std::string body = numberField(1, 0) + bytesField(2, source) + bytesField(3, destination) +
                             bytesField(4, ns) + numberField(5, 1) + bytesField(7, payload);
    const auto n = std::uint32_t(body.size());
    // The length prefix is four bytes, highest first, and does not count itself: a 300-byte body
    // starts with 00 00 01 2C.
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

// SSL_read may hand over fewer bytes than asked, so this loops until size is used up. A closed
// connection, an error or an expired receive timeout returns false, and bytes already read are
// lost to the caller.
bool readExactly(SSL* ssl, char* out, std::size_t size) {
    while (size > 0) {
        const int count = SSL_read(ssl, out, int(size));
        if (count <= 0) return false;
        out += count;
        size -= std::size_t(count);
    }
    return true;
}

// The namespace and payload of the next frame; none once the connection ends.
std::optional<std::pair<std::string, std::string>> readFrame(SSL* ssl) {
    unsigned char prefix[4];
    if (!readExactly(ssl, reinterpret_cast<char*>(prefix), 4)) return std::nullopt;
    const std::size_t length = (std::size_t(prefix[0]) << 24) | (std::size_t(prefix[1]) << 16) |
                               (std::size_t(prefix[2]) << 8) | prefix[3];
    // The length comes from the peer, so it is bounded before the buffer is allocated. A body of
    // exactly 65536 bytes still passes.
    if (length > 64 * 1024) return std::nullopt;
    std::string body(length, '\0');
    if (!readExactly(ssl, body.data(), length)) return std::nullopt;
    auto fields = decode(body);
    if (!fields) return std::nullopt;
    const Field* ns = fieldOf(*fields, 4);
    // Binary payloads are in field 7 and text ones in field 6, so both kinds of message can be
    // read. A missing namespace or payload becomes an empty string, not a failure.
    const Field* payload = fieldOf(*fields, 7) ? fieldOf(*fields, 7) : fieldOf(*fields, 6);
    return std::make_pair(ns ? ns->bytes : std::string(), payload ? payload->bytes : std::string());
}

// ---- certificates of our own ----

struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Makes a certificate for key, signed by issuerKey. A null issuer makes it self-signed, and
// issuerKey must then be key itself. The result is valid from a day ago, so a small clock
// difference does not matter, for 30 days from now.
Cert certify(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey, bool authority,
             const char* altNames = nullptr) {
    // Certificates of one issuer need distinct serial numbers, so the counter is shared by every
    // call.
    static std::atomic<long> serial{1};
    Cert cert(X509_new());
    // Version numbers count from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // A self-signed certificate takes its issuer name from its own subject, which is why the
    // subject has to be set before this point.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    auto extend = [&](int nid, const char* value) {
        // The context gives the extension code the signer and the subject. X509_add_ext stores a
        // copy, so the extension made here is still ours to free.
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    };
    extend(NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    extend(NID_key_usage, authority ? "critical,keyCertSign" : "critical,digitalSignature");
    if (altNames) extend(NID_subject_alt_name, altNames);
    // Signing comes last because the signature covers the names, dates, key and extensions; a
    // change after it would invalidate the certificate.
    X509_sign(cert.get(), issuerKey, EVP_sha256());
    return cert;
}

std::string der(X509* cert) {
    unsigned char* bytes = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, which is then released with
    // OPENSSL_free. A failure returns a negative length, which is clamped so that the result is
    // empty.
    const int length = i2d_X509(cert, &bytes);
    std::string out(reinterpret_cast<char*>(bytes), std::size_t(std::max(length, 0)));
    OPENSSL_free(bytes);
    return out;
}

// A trusted root with an intermediate that certifies an RSA device, an EC one and one with a short RSA
// key, a stranger root that certifies the same RSA key, and the root's TLS certificate for 127.0.0.1.
struct Material {
    // Members are initialised in declaration order: the keys have to precede the certificates, and
    // each issuer the certificates it signs.
    Key rootKey{EVP_EC_gen("P-256")}, intermediateKey{EVP_EC_gen("P-256")}, tlsKey{EVP_EC_gen("P-256")},
        strangerKey{EVP_EC_gen("P-256")}, deviceKey{EVP_RSA_gen(2048)}, ecDeviceKey{EVP_EC_gen("P-256")},
        shortKey{EVP_RSA_gen(1024)};
    Cert root = certify(rootKey.get(), "Published Test Root", nullptr, rootKey.get(), true);
    Cert intermediate = certify(intermediateKey.get(), "Published Test ICA", root.get(), rootKey.get(), true);
    Cert device = certify(deviceKey.get(), "device", intermediate.get(), intermediateKey.get(), false);
    Cert ecDevice = certify(ecDeviceKey.get(), "device", intermediate.get(), intermediateKey.get(), false);
    Cert shortDevice = certify(shortKey.get(), "device", intermediate.get(), intermediateKey.get(), false);
    Cert stranger = certify(strangerKey.get(), "Stranger Root", nullptr, strangerKey.get(), true);
    // Certifies the same key as device, so a signature made with that key checks out against
    // either certificate and only the chain of trust tells them apart.
    Cert strangerDevice = certify(deviceKey.get(), "device", stranger.get(), strangerKey.get(), false);
    // Issued directly by the root, so the receiver can present it without an intermediate. The
    // address is an IP alternative name because the client is told to expect 127.0.0.1.
    Cert tls = certify(tlsKey.get(), "127.0.0.1", root.get(), rootKey.get(), false, "IP:127.0.0.1");

    std::string rootPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, root.get());
        char* data = nullptr;
        // data points into the memory of the BIO, so the text is copied before the BIO is freed.
        const long length = BIO_get_mem_data(bio, &data);
        std::string out(data, std::size_t(length));
        BIO_free(bio);
        return out;
    }
};

// Built once, on first use, and shared by the test and the receiver thread. Initialisation of a
// local static is thread-safe, and nothing changes the keys and certificates afterwards.
const Material& material() {
    static const Material made;
    return made;
}

// Signs data with the chosen digest and, for RSA keys, the chosen padding. The result is empty if
// the setup or the length query fails.
std::string signature(EVP_PKEY* key, const std::string& data, bool sha256, bool pss) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* scheme = nullptr;
    std::string out;
    std::size_t length = 0;
    // Padding applies to RSA only; setting it on an EC key would fail, so for those the pss
    // argument is ignored.
    const bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
    if (EVP_DigestSignInit(md, &scheme, sha256 ? EVP_sha256() : EVP_sha1(), nullptr, key) == 1 &&
        (!rsa || EVP_PKEY_CTX_set_rsa_padding(scheme, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) > 0) &&
        EVP_DigestSign(md, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) == 1) {
        // The first call gave only the largest possible length. The second writes the real one,
        // which for an EC signature can be shorter, so the string is trimmed again after it.
        out.resize(length);
        EVP_DigestSign(md, reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        out.resize(length);
    }
    EVP_MD_CTX_free(md);
    return out;
}

// ---- a receiver of the published layout ----

enum class Nonce { Echoed, Absent, Other };
enum class Device { Trusted, Stranger, EllipticCurve, ShortKey };

// How the receiver answers, and what the client must make of it.
struct Answer {
    const char* name;
    const char* refusal = nullptr;  // a part of why the client refuses; none when it must connect
    std::optional<std::uint64_t> scheme = kPkcs1;  // field 4, absent when none
    std::optional<std::uint64_t> hash = kSha256;   // field 6, absent when none
    bool signedSha256 = true;
    bool signedPss = false;
    bool signsNonce = true;
    Nonce nonce = Nonce::Echoed;
    Device device = Device::Trusted;
    bool reportsError = false;
};

// Serves a single connection on a thread of its own: it answers the first authentication message
// as the Answer says and records the namespaces of the other frames. The constructor opens the
// port and starts the thread; the destructor ends the blocking calls and joins it. Tests read the
// results through the locked getters.
class PublishedReceiver {
  public:
    explicit PublishedReceiver(Answer answer) : answer_(answer) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // No port is set, so the system picks a free one and getsockname reports which. If any of
        // these calls fails, port_ stays 0, which the test checks.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
        // Started last, when the other members are ready and port_ has its final value, so port_
        // can be read without the lock.
        thread_ = std::thread([this] { serve(); });
    }

    ~PublishedReceiver() {
        {
            // Setting the flag and shutting down the connection under one lock leaves no gap:
            // either the connection is already stored and gets shut down here, or the thread sees
            // stopping_ before it stores one.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
        }
        ::shutdown(listener_, SHUT_RDWR);
        // The thread is joined before the listener is closed, so it never calls accept on a
        // descriptor that has been closed or reused.
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    bool finished() const { return finished_; }
    // The device-authentication message the sender sent, as fields.
    std::vector<Field> challenge() const {
        std::lock_guard lock(mutex_);
        return challenge_;
    }
    // The namespaces of what the sender sent after its challenge.
    std::vector<std::string> heardAfterChallenge() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

  private:
    // Builds the envelope: an error in field 3, or a response in field 2. The signature covers the
    // nonce followed by the DER of the TLS certificate, which ties the answer to this challenge
    // and this connection.
    std::string answerTo(const std::string& nonce, const std::string& tlsDer) const {
        const Material& m = material();
        if (answer_.reportsError) return bytesField(3, numberField(1, 0));
        // The altered nonce is both echoed and signed, so the signature itself is valid and only
        // comparing the nonce with the one sent can reveal the mismatch.
        const std::string echoed = answer_.nonce == Nonce::Other ? "another " + nonce : nonce;
        X509* device = answer_.device == Device::Stranger        ? m.strangerDevice.get()
                       : answer_.device == Device::EllipticCurve ? m.ecDevice.get()
                       : answer_.device == Device::ShortKey      ? m.shortDevice.get()
                                                                 : m.device.get();
        // Trusted and Stranger share the last branch because both certificates hold the same
        // device key.
        EVP_PKEY* key = answer_.device == Device::EllipticCurve ? m.ecDeviceKey.get()
                        : answer_.device == Device::ShortKey    ? m.shortKey.get()
                                                                : m.deviceKey.get();
        std::string response =
            bytesField(1, signature(key, (answer_.signsNonce ? echoed : std::string()) + tlsDer,
                                    answer_.signedSha256, answer_.signedPss)) +
            bytesField(2, der(device));
        // The stranger's certificate is issued by its root directly, so there is no intermediate
        // to send.
        if (answer_.device != Device::Stranger) response += bytesField(3, der(m.intermediate.get()));
        // Only an empty optional leaves the field out; kUnspecified is still written, as an
        // explicit 0.
        if (answer_.scheme) response += numberField(4, *answer_.scheme);
        if (answer_.nonce != Nonce::Absent) response += bytesField(5, echoed);
        if (answer_.hash) response += numberField(6, *answer_.hash);
        return bytesField(2, response);
    }

    void serve() {
        // Runs on every way out of serve(). Being declared first, it is destroyed last, so
        // finished_ turns true only after the socket is closed and the lock released. Waking the
        // main loop lets a waiting test look again.
        struct Done {
            std::atomic<bool>& finished;
            ~Done() {
                finished = true;
                fnd::RunLoop::main().wakeUp();
            }
        } done{finished_};
        // Blocks until a sender connects or the destructor shuts the listener down, which makes it
        // fail.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        {
            std::lock_guard lock(mutex_);
            // The destructor may have run its locked part between accept and this lock. It then
            // saw no connection to shut down, so the thread has to close this one itself.
            if (stopping_) {
                ::close(fd);
                return;
            }
            connection_ = fd;  // the destructor may shut it down to end the reads
        }
        const Material& m = material();
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, m.tls.get());
        SSL_CTX_use_PrivateKey(context, m.tlsKey.get());
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            bool answered = false;
            // Ends when the sender closes, when a frame is too long or cannot be decoded, or when
            // the destructor shuts the socket down.
            while (auto frame = readFrame(ssl)) {
                // Only the first authentication message is answered. Anything else, even a frame
                // before the challenge or a second challenge, goes into heard_ and so breaks the
                // test's check that nothing was heard.
                if (!answered && frame->first == kAuthNamespace) {
                    answered = true;
                    auto fields = decode(frame->second).value_or(std::vector<Field>());
                    const Field* challenge = fieldOf(fields, 1);
                    auto asked = challenge ? decode(challenge->bytes) : std::nullopt;
                    const Field* nonce = asked ? fieldOf(*asked, 2) : nullptr;
                    {
                        // Stored before the reply is written, so once the client has acted on the
                        // answer, challenge() already holds what it sent.
                        std::lock_guard lock(mutex_);
                        challenge_ = fields;
                    }
                    const std::string reply =
                        binaryFrame("receiver-0", "sender-0", kAuthNamespace,
                                    answerTo(nonce ? nonce->bytes : "", der(m.tls.get())));
                    SSL_write(ssl, reply.data(), int(reply.size()));
                } else {
                    std::lock_guard lock(mutex_);
                    heard_.push_back(frame->first);
                }
                fnd::RunLoop::main().wakeUp();
            }
        }
        // SSL_set_fd leaves ownership of the descriptor with the caller, so freeing the SSL object
        // does not close it and the close below is needed.
        SSL_free(ssl);
        SSL_CTX_free(context);
        ERR_clear_error();
        // Closed as soon as the sender closes, as a receiver does: a sender waits for it.
        std::lock_guard lock(mutex_);
        ::close(fd);
        // Cleared under the same lock as the close, so the destructor cannot shut down a
        // descriptor number that has since been given to something else.
        connection_ = -1;
    }

    Answer answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> finished_{false};
    // Guards connection_, stopping_, challenge_ and heard_, which both threads use. It is mutable
    // so that the const getters can lock it.
    mutable std::mutex mutex_;
    int connection_ = -1;
    bool stopping_ = false;
    std::vector<Field> challenge_;
    std::vector<std::string> heard_;
    std::thread thread_;
};

class PublishedLayout : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        const std::string roots = home() + "/published-root.pem";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the variable points to it.
        std::ofstream(roots) << material().rootPem();
        ::setenv("VANTOR_CAST_TRUST_ROOTS", roots.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
        Fixture::TearDown();
    }
};

// Runs each answer against a fresh receiver and client, checks the challenge that was sent, then
// expects either a connection or a refusal for the stated reason.
TEST_F(PublishedLayout, TheClientAuthenticatesAPublishedReceiverAndRefusesWhatIsNotVerified) {
    // Each refused case breaks one thing. Where SHA-1 or no hash is declared, for example, the
    // signature really is made with SHA-1, so it is the hash rule and not a bad signature that
    // must refuse it.
    const Answer answers[] = {
        {.name = "signed as asked, through an intermediate"},
        {.name = "the nonce not echoed", .nonce = Nonce::Absent},
        {.name = "signed with PSS, as declared", .scheme = kPss, .signedPss = true},
        {.name = "a signature over the certificate alone", .refusal = "signature", .signsNonce = false},
        {.name = "another nonce echoed and signed", .refusal = "nonce", .nonce = Nonce::Other},
        {.name = "SHA-1 declared", .refusal = "SHA-256", .hash = kSha1, .signedSha256 = false},
        {.name = "no hash declared", .refusal = "SHA-256", .hash = std::nullopt, .signedSha256 = false},
        {.name = "a device of another root", .refusal = "not trusted", .device = Device::Stranger},
        {.name = "no signature scheme", .refusal = "scheme", .scheme = kUnspecified},
        {.name = "an EC device key", .refusal = "RSA", .device = Device::EllipticCurve},
        {.name = "a 1024-bit device key", .refusal = "too short", .device = Device::ShortKey},
        {.name = "an authentication error", .refusal = "authentication error", .reportsError = true},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        PublishedReceiver receiver(answer);
        ASSERT_NE(receiver.port(), 0);
        cast::Device device;
        device.deviceID = "published";
        device.host = device.certificateName = "127.0.0.1";
        device.port = receiver.port();
        auto events = std::make_shared<casttest::SessionEvents>();
        auto manager = cast::DeviceManager::create(device, "com.vantorlumeno.tests");
        manager->setDelegate(events);
        manager->connect();
        // Waiting for either outcome lets a wrong one fail in the checks below instead of running
        // into the timeout.
        ASSERT_TRUE(waitForNetwork([&] { return events->has("connect") || events->has("fail"); }));

        // The challenge, in the envelope's field 1, asks for PKCS #1 v1.5 over SHA-256 with a fresh nonce.
        const auto envelope = receiver.challenge();
        ASSERT_EQ(envelope.size(), 1u);
        EXPECT_EQ(envelope[0].number, 1u);
        const auto challenge = decode(envelope[0].bytes);
        ASSERT_TRUE(challenge);
        // Presence is asserted first because the next lines dereference these pointers.
        ASSERT_TRUE(fieldOf(*challenge, 1) && fieldOf(*challenge, 2) && fieldOf(*challenge, 3));
        EXPECT_EQ(fieldOf(*challenge, 1)->value, kPkcs1);
        EXPECT_EQ(fieldOf(*challenge, 2)->bytes.size(), 16u);
        EXPECT_EQ(fieldOf(*challenge, 3)->value, kSha256);

        const std::string why = events->error ? events->error->localizedDescription() : "";
        if (!answer.refusal) {
            EXPECT_TRUE(events->has("connect")) << why;
            // Only now does the client open its virtual connection.
            EXPECT_TRUE(waitForNetwork([&] {
                const auto heard = receiver.heardAfterChallenge();
                return std::find(heard.begin(), heard.end(), kConnectionNamespace) != heard.end();
            }));
        } else {
            EXPECT_EQ(events->errorCode(), cast::kErrorDeviceAuthentication);
            // The error code is the same for all refusals, so the text has to show that the client
            // refused for the reason under test.
            EXPECT_NE(why.find(answer.refusal), std::string::npos) << why;
            // Refused: the connection ends with nothing sent after the challenge.
            EXPECT_TRUE(waitForNetwork([&] { return receiver.finished(); }));
            EXPECT_TRUE(receiver.heardAfterChallenge().empty());
        }
        manager->disconnect();
    }
}

// ---- a sender of the published layout, against our receiver emulator ----

TEST_F(PublishedLayout, TheReceiverEmulatorAnswersAPublishedChallenge) {
    vantor::receiver::Receiver emulator;
    vantor::receiver::Options options;
    options.stateDir = home() + "/receiver";
    options.announce = false;
    std::string error;
    ASSERT_TRUE(emulator.start(0, options, &error)) << error;

    const struct {
        const char* name;
        std::optional<std::uint64_t> hash;  // asked in field 3
        std::uint64_t answered;             // declared in field 6
    } cases[] = {{"SHA-256 asked", kSha256, kSha256}, {"no hash asked", std::nullopt, kSha1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  &SSL_CTX_free);
        SSL_CTX_load_verify_locations(context.get(), emulator.trustRootFile().c_str(), nullptr);
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), &SSL_free);
        // Without this only the chain would be verified; it also makes the handshake fail unless
        // the certificate names this address.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), "127.0.0.1");
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Closes the socket even when an assertion leaves the test early. The SSL object does not
        // own the descriptor, so it is closed only once.
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } closing{fd};
        const timeval bound{20, 0};  // a receiver that never answers fails the test, not the run
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(emulator.port());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SSL_set_fd(ssl.get(), fd);
        ASSERT_EQ(SSL_connect(ssl.get()), 1);
        // The call returns a reference of our own, which Cert releases.
        Cert tls(SSL_get1_peer_certificate(ssl.get()));
        const std::string tlsDer = der(tls.get());

        const std::string nonce = "sixteen byte non";
        std::string asked = numberField(1, kPkcs1) + bytesField(2, nonce);
        if (c.hash) asked += numberField(3, *c.hash);
        const std::string frame = binaryFrame("sender-0", "receiver-0", kAuthNamespace, bytesField(1, asked));
        ASSERT_EQ(SSL_write(ssl.get(), frame.data(), int(frame.size())), int(frame.size()));
        const auto reply = readFrame(ssl.get());
        ::shutdown(fd, SHUT_RDWR);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->first, kAuthNamespace);

        const auto envelope = decode(reply->second);
        ASSERT_TRUE(envelope && fieldOf(*envelope, 2));
        const auto response = decode(fieldOf(*envelope, 2)->bytes);
        ASSERT_TRUE(response);
        // Field 6 must be present even when its value is 0, so an emulator that leaves out a SHA-1
        // default fails here. The intermediates in field 3 are not required.
        for (std::uint64_t number : {1, 2, 4, 5, 6}) ASSERT_TRUE(fieldOf(*response, number)) << number;
        EXPECT_EQ(fieldOf(*response, 4)->value, kPkcs1);
        EXPECT_EQ(fieldOf(*response, 5)->bytes, nonce);
        EXPECT_EQ(fieldOf(*response, 6)->value, c.answered);

        // The signature is the device key's over the nonce and this connection's certificate.
        const std::string& certificate = fieldOf(*response, 2)->bytes;
        // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a separate
        // one.
        const auto* p = reinterpret_cast<const unsigned char*>(certificate.data());
        Cert device(d2i_X509(nullptr, &p, long(certificate.size())));
        ASSERT_TRUE(device);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The order matters: nonce first, then the certificate exactly as received in this
        // handshake.
        const std::string signedData = nonce + tlsDer;
        const std::string& sig = fieldOf(*response, 1)->bytes;
        // No padding is set, so an RSA key is checked with the default, PKCS #1 v1.5, which
        // matches the scheme asserted above.
        EXPECT_EQ(EVP_DigestVerifyInit(md.get(), nullptr, c.answered == kSha256 ? EVP_sha256() : EVP_sha1(),
                                       nullptr, X509_get0_pubkey(device.get())),
                  1);
        EXPECT_EQ(
            EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                             reinterpret_cast<const unsigned char*>(signedData.data()), signedData.size()),
            1);
        // The error queue belongs to the thread, and an entry left in it could be taken for a
        // failure of a later SSL call in the next case or test.
        ERR_clear_error();
    }
    emulator.stop();
}

}  // namespace

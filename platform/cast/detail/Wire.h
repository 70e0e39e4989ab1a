#pragma once
// The bytes on a receiver connection: frames of a 4-byte big-endian length and one message, and the
// device-authentication exchange. Protobuf stays inside Wire.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cast::detail {

inline constexpr const char* kConnectionNamespace = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr const char* kHeartbeatNamespace = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* kReceiverNamespace = "urn:x-cast:com.google.cast.receiver";
inline constexpr const char* kAuthNamespace = "urn:x-cast:com.google.cast.tp.deviceauth";
inline constexpr const char* kSenderID = "sender-0";
inline constexpr const char* kReceiverID = "receiver-0";

// The largest message accepted or sent, without its length prefix.
inline constexpr std::size_t kMaxMessageSize = 64 * 1024;

struct Frame {
    std::string source;
    std::string destination;
    std::string protocolNamespace;
    bool binary = false;
    std::string payload;
};

// The frame with its length prefix; empty when it is larger than kMaxMessageSize.
std::string encodeFrame(const Frame& frame);

// Splits received bytes into frames. Once a length is out of bounds or a message does not parse, the
// stream is broken for good: next() answers nothing more and failed() is true.
class FrameReader {
  public:
    void append(const char* data, std::size_t size);
    std::optional<Frame> next();
    bool failed() const { return failed_; }
    std::size_t buffered() const { return buffer_.size() - offset_; }

  private:
    std::string buffer_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

// The challenge: the nonce, and an explicit request for an RSA PKCS #1 v1.5 signature over SHA-256 (a
// receiver that is not asked signs with SHA-1).
std::string makeAuthChallenge(const std::string& nonce);

// Checks a device-authentication answer: the device certificate chains (through the intermediates
// given) to a root of `trustRootsPem` and holds an RSA key of at least 2048 bits; the answer is signed
// with SHA-256 (RSA PKCS #1 v1.5 or PSS, as it declares) over `nonce` followed by
// `peerCertificateDer`; and a nonce it echoes is `nonce`. SHA-1 is refused, declared or implied by
// silence. A revocation list in the answer is not read: no root to check it against is configured.
// Answers an empty text when all holds, else why not.
std::string verifyAuthResponse(std::string_view payload, const std::string& nonce,
                               const std::string& peerCertificateDer, const std::string& trustRootsPem);

// Fresh random bytes (OpenSSL).
std::string randomBytes(std::size_t count);

}  // namespace cast::detail

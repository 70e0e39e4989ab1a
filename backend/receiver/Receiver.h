#pragma once

// vantor-receiver: a cast receiver on loopback (or the LAN) for tests and the demo.
//
// It listens for TLS on a free port with a certificate of its own test trust root, answers device
// authentication with a device certificate of the same root, speaks the framed protocol (connection,
// heartbeat, receiver and media namespaces) and runs the service's receiver application: a load
// sets up the playback session at the content id with the device headers of its custom data and
// fetches the stream it names; the media plays on the receiver's clock, and at the session's cue
// point the application starts its next-episode countdown (chain play), tells the senders, and at its
// end loads the next title itself. The custom namespaces (subtitles, dubbing, error, receiver
// tear-down, chain play) answer as the client expects. It records every message it receives, and can
// be told to fail.
//
// On the system clock the application acts on its own; with a clock of the test's (Options::clock)
// it acts on what that clock has reached when a sender's message arrives and when runDue() is called.
//
//     vantor::receiver::Receiver receiver;
//     vantor::receiver::Options options;
//     options.stateDir = dir;
//     options.backendCaFile = backend.caFile();
//     if (!receiver.start(0, options, &error)) ...;
//     setenv("VANTOR_CAST_TRUST_ROOTS", receiver.trustRootFile().c_str(), 1);
//     setenv("VANTOR_CAST_RECEIVERS", receiver.hostAndPort().c_str(), 1);
//
// Everything here is safe to call from any thread while the receiver runs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::receiver {

inline constexpr const char* kSubtitlesNamespace = "urn:x-cast:com.vantorlumeno.subtitles";
inline constexpr const char* kDubbingNamespace = "urn:x-cast:com.vantorlumeno.dubbing";
inline constexpr const char* kErrorNamespace = "urn:x-cast:com.vantorlumeno.error";
inline constexpr const char* kTeardownNamespace = "urn:x-cast:com.vantorlumeno.receiverTeardown";
inline constexpr const char* kChainPlayNamespace = "urn:x-cast:com.vantorlumeno.chainPlay";
inline constexpr const char* kMediaNamespace = "urn:x-cast:com.google.cast.media";

// How the receiver answers a device-authentication challenge.
enum class AuthMode {
    Valid,           // a device certificate of the trust root, signing over this connection's certificate
    Skip,            // never answers
    Untrusted,       // a device certificate of another root
    WrongSignature,  // the right certificate, but a signature over the nonce alone
    WrongNonce,      // echoes a nonce other than the sender's, and signs over that one
    Sha1,            // signs with SHA-1 whatever it is asked, as a receiver that knows no other hash
    Error,           // answers with an authentication error
};

struct Options {
    std::string deviceID = "vantor-receiver-1";
    std::string friendlyName = "Vantor Receiver";
    std::string modelName = "Vantor Receiver Emulator";
    std::vector<std::string> applicationIDs = {"5C3F8D21"};
    std::filesystem::path stateDir;               // the trust root is written here ("cast-root.pem")
    std::filesystem::path backendCaFile;          // trusted for the back end's HTTPS (else VANTOR_CA_FILE)
    bool announce = true;                         // through Avahi when a daemon runs (a fixed port only)
    std::function<double()> clock;                // seconds; the system clock when empty
    std::function<void()> onMessage;              // after each received message is handled (any thread)
    std::function<void(const std::string&)> log;  // what the application does, a line at a time (any thread)
};

struct ReceivedMessage {
    std::string source;
    std::string destination;
    std::string protocolNamespace;
    bool binary = false;
    std::string payload;
};

struct MediaSnapshot {
    long long mediaSessionID = 0;
    std::string contentID;
    std::string playerState;  // "PLAYING", "PAUSED", "BUFFERING", "IDLE"
    double position = 0;
    double duration = 0;
    std::string customDataJSON;  // the load's custom data
    std::string subtitle;        // last text on the subtitles namespace
    std::string audioTrack;      // last "audioTrack" on the dubbing namespace
};

// A port number given as text ("8009", "0" for any free one), or none when it is not one.
std::optional<std::uint16_t> portFromText(std::string_view text);

class Receiver {
  public:
    Receiver();
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    bool start(std::uint16_t port, const Options& options, std::string* error = nullptr);
    void stop();

    std::uint16_t port() const;
    std::string hostAndPort() const;  // "127.0.0.1:<port>"
    std::filesystem::path trustRootFile() const;
    const Options& options() const;

    // Failures for tests.
    void setAuthMode(AuthMode mode);
    void setRefuseLoad(bool refuse);       // loads fail with LOAD_FAILED
    void setSilent(bool silent);           // a hung application: records, answers only heartbeats
    void setAnswerHeartbeat(bool answer);  // PINGs go unanswered
    void dropConnections();                // closes every connection at once, without a word
    // Sends {"errorCode", "userMessage"} on the error namespace to every sender of the application.
    void reportError(const std::string& errorCode, const std::string& userMessage);
    // Sends a text on a namespace of the application to every sender connected to it.
    void sendToSenders(const std::string& protocolNamespace, const std::string& text);
    // Does what the clock has reached: the cue point, the end of the countdown, the end of the media.
    void runDue();
    // Ends the media as if it had played to the end.
    void finishMedia();
    // Stops the application, as a user on the receiver would.
    void stopApplication();

    // Every message received, oldest first, and checks over them.
    std::vector<ReceivedMessage> received() const;
    bool receivedContains(std::string_view text) const;
    std::size_t count(std::string_view protocolNamespace, std::string_view type = {}) const;
    void clearReceived();

    std::optional<MediaSnapshot> media() const;
    std::optional<std::string> sessionID() const;  // of the running application
    std::size_t connectionCount() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace vantor::receiver

#include "Receiver.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/thread-watch.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <utility>

#include "Tls.h"
#include "receiver_wire.pb.h"

namespace vantor::receiver {

namespace tls = vantor::backend::tls;

namespace {

using json = nlohmann::json;
namespace wire = vantor::receiverwire;

constexpr const char* kConnection = "urn:x-cast:com.google.cast.tp.connection";
constexpr const char* kHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
constexpr const char* kReceiverNs = "urn:x-cast:com.google.cast.receiver";
constexpr const char* kAuth = "urn:x-cast:com.google.cast.tp.deviceauth";
constexpr const char* kPlatformID = "receiver-0";
constexpr std::size_t kMaxMessage = 64 * 1024;
// The longest media believed of a sender, in seconds: a duration or a start beyond it is held to it.
constexpr double kLongestMedia = 1e6;

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string derOf(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::string der;
    if (cert) {
        unsigned char* bytes = nullptr;
        const int length = i2d_X509(cert, &bytes);
        if (length > 0) der.assign(reinterpret_cast<char*>(bytes), std::size_t(length));
        OPENSSL_free(bytes);
        X509_free(cert);
    }
    return der;
}

// The device key's signature over `data`: RSA PKCS #1 v1.5 or PSS, with SHA-256 or SHA-1.
std::string sign(const std::string& keyPem, const std::string& data, bool sha256, bool pss) {
    BIO* bio = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::string out;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* scheme = nullptr;
    size_t length = 0;
    if (key && md && EVP_DigestSignInit(md, &scheme, sha256 ? EVP_sha256() : EVP_sha1(), nullptr, key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(scheme, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) > 0 &&
        (!pss || EVP_PKEY_CTX_set_rsa_pss_saltlen(scheme, RSA_PSS_SALTLEN_DIGEST) > 0) &&
        EVP_DigestSign(md, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) == 1) {
        out.resize(length);
        if (EVP_DigestSign(md, reinterpret_cast<unsigned char*>(out.data()), &length,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1)
            out.resize(length);
        else
            out.clear();
    }
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    return out;
}

// Device keys are RSA, as the signature schemes of device authentication are. They are slow to make,
// so the process makes two once (the trusted device's and the untrusted one's) and every receiver
// certifies them anew under its own root.
std::string deviceKeyPem(bool trusted) {
    static std::mutex mutex;
    static std::string keys[2];
    std::lock_guard lock(mutex);
    std::string& pem = keys[trusted ? 0 : 1];
    if (pem.empty()) {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        BIO* bio = BIO_new(BIO_s_mem());
        if (key && bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
            char* data = nullptr;
            const long length = BIO_get_mem_data(bio, &data);
            pem.assign(data, std::size_t(length));
        }
        BIO_free(bio);
        EVP_PKEY_free(key);
    }
    return pem;
}

// A whole number of a message, or none when it is not one or does not fit.
std::optional<long long> wholeNumber(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (!std::in_range<long long>(value)) return std::nullopt;
        return static_cast<long long>(value);
    }
    if (it->is_number_integer()) return it->get<long long>();
    return std::nullopt;
}

std::string xmlText(const std::string& body, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const auto start = body.find(open);
    if (start == std::string::npos) return {};
    const auto end = body.find(close, start);
    if (end == std::string::npos) return {};
    std::string text = body.substr(start + open.size(), end - start - open.size());
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool matched = false;
        for (auto [name, c] : entities)
            if (text.compare(i, std::strlen(name), name) == 0) {
                out += c;
                i += std::strlen(name) - 1;
                matched = true;
                break;
            }
        if (!matched) out += '&';
    }
    return out;
}

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct SplitURL {
    std::string host;
    std::uint16_t port = 443;
    std::string pathAndQuery;
};

std::optional<SplitURL> splitHttps(const std::string& url) {
    const std::string scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    const auto slash = url.find('/', scheme.size());
    const std::string authority =
        url.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
    SplitURL out;
    out.pathAndQuery = slash == std::string::npos ? "/" : url.substr(slash);
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos
            ? true
            : colon > authority.find(']')) {
        if (colon == std::string::npos) {
            out.host = authority;
        } else {
            out.host = authority.substr(0, colon);
            out.port = portFromText(authority.substr(colon + 1)).value_or(0);
        }
    } else {
        out.host = authority;
    }
    if (out.host.size() >= 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
    if (out.host.empty() || out.port == 0) return std::nullopt;
    return out;
}

struct Connection {
    int fd = -1;
    int wake = -1;
    SSL* ssl = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::string outbox;
    std::atomic<bool> drop{false};
    std::atomic<bool> finished{false};
    std::string certificateDer;  // this connection's TLS certificate, for authentication
    std::set<std::pair<std::string, std::string>> virtualConnections;  // (sender, destination), state lock

    ~Connection() {
        if (ssl) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
        if (wake >= 0) ::close(wake);
    }

    void enqueue(const std::string& source, const std::string& destination, const std::string& ns,
                 const std::string& payload, bool binary = false) {
        wire::CastMessage message;
        message.set_protocol_version(wire::CastMessage::CASTV2_1_0);
        message.set_source_id(source);
        message.set_destination_id(destination);
        message.set_namespace_(ns);
        message.set_payload_type(binary ? wire::CastMessage::BINARY : wire::CastMessage::STRING);
        if (binary)
            message.set_payload_binary(payload);
        else
            message.set_payload_utf8(payload);
        std::string body = message.SerializeAsString();
        const uint32_t length = htonl(uint32_t(body.size()));
        {
            std::lock_guard lock(mutex);
            outbox.append(reinterpret_cast<const char*>(&length), 4);
            outbox += body;
        }
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
};

}  // namespace

struct Receiver::Impl : std::enable_shared_from_this<Receiver::Impl> {
    Options options;
    mutable std::mutex mutex;
    std::filesystem::path rootFile;
    tls::Issued root, tlsCertificate, device, otherDevice;
    SSL_CTX* context = nullptr;
    int listener = -1;
    int wake = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::shared_ptr<Connection>> connections;

    // Modes.
    AuthMode authMode = AuthMode::Valid;
    bool refuseLoad = false;
    bool silent = false;
    bool answerHeartbeat = true;

    // The application and its media (under the lock).
    std::optional<std::string> appID;
    std::string sessionID;
    std::string transportID;
    int nextSession = 0;
    double volume = 1;
    bool muted = false;
    std::optional<MediaSnapshot> media;
    double mediaClock = 0;  // when media->position was last set
    json mediaDescription;  // the load's media
    std::vector<ReceivedMessage> recorded;

    // Avahi.
    AvahiThreadedPoll* avahiPoll = nullptr;
    AvahiClient* avahiClient = nullptr;
    AvahiEntryGroup* avahiGroup = nullptr;

    double now() const { return options.clock ? options.clock() : systemNow(); }

    // ---- media state (lock held) ----

    void advanceMedia() {
        if (!media) return;
        const double t = now();
        if (media->playerState == "PLAYING") {
            media->position += std::max(0.0, t - mediaClock);
            if (media->duration > 0 && media->position >= media->duration) {
                media->position = media->duration;
                media->playerState = "IDLE";
                idleReason = "FINISHED";
            }
        }
        mediaClock = t;
    }
    std::string idleReason;

    json receiverStatus(std::optional<long long> requestID) const {
        json apps = json::array();
        if (appID)
            apps.push_back({{"appId", *appID},
                            {"displayName", "Vantor"},
                            {"sessionId", sessionID},
                            {"transportId", transportID},
                            {"statusText", "Ready"},
                            {"namespaces", json::array({{{"name", kMediaNamespace}},
                                                        {{"name", kSubtitlesNamespace}},
                                                        {{"name", kDubbingNamespace}},
                                                        {{"name", kErrorNamespace}},
                                                        {{"name", kTeardownNamespace}},
                                                        {{"name", kChainPlayNamespace}}})}});
        json out = {{"type", "RECEIVER_STATUS"},
                    {"status", {{"applications", apps}, {"volume", {{"level", volume}, {"muted", muted}}}}}};
        out["requestId"] = requestID.value_or(0);
        return out;
    }

    json mediaStatus(std::optional<long long> requestID) {
        advanceMedia();
        json list = json::array();
        if (media) {
            json entry = {{"mediaSessionId", media->mediaSessionID},
                          {"playbackRate", 1},
                          {"playerState", media->playerState},
                          {"currentTime", media->position},
                          {"supportedMediaCommands", 15},
                          {"volume", {{"level", volume}, {"muted", muted}}},
                          {"media", mediaDescription}};
            if (media->playerState == "IDLE" && !idleReason.empty()) entry["idleReason"] = idleReason;
            list.push_back(entry);
        }
        json out = {{"type", "MEDIA_STATUS"}, {"status", list}};
        out["requestId"] = requestID.value_or(0);
        return out;
    }

    // ---- sending (lock held) ----

    void toApplicationSenders(const std::string& ns, const std::string& text) {
        for (auto& c : connections)
            for (auto& [sender, destination] : c->virtualConnections)
                if (destination == transportID) c->enqueue(transportID, sender, ns, text);
    }

    void toAllSenders(const std::string& source, const std::string& ns, const std::string& text) {
        std::set<Connection*> done;
        for (auto& c : connections)
            for (auto& [sender, destination] : c->virtualConnections)
                if (destination == source || (source == kPlatformID && destination == kPlatformID))
                    c->enqueue(source, sender, ns, text);
    }

    void endApplication() {
        if (!appID) return;
        for (auto& c : connections) {
            for (auto& [sender, destination] : c->virtualConnections)
                if (destination == transportID)
                    c->enqueue(transportID, sender, kConnection, R"({"type":"CLOSE"})");
            std::erase_if(c->virtualConnections, [&](const auto& v) { return v.second == transportID; });
        }
        appID.reset();
        media.reset();
        toAllSenders(kPlatformID, kReceiverNs, dump(receiverStatus(std::nullopt)));
    }

    // ---- the application's load ----

    // Fetches the playback session with the sender's device headers, then its playlist. Answers an
    // empty text when both worked, else {errorCode, userMessage}.
    std::pair<std::string, std::string> fetch(const std::string& contentID, const json& custom) {
        auto text = [&](const char* key) {
            auto it = custom.find(key);
            return it != custom.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        auto url = splitHttps(contentID);
        if (!url) return {"LOAD_FAILED", "The content id is not an https URL."};
        const std::string caFile = !options.backendCaFile.empty()  ? options.backendCaFile.string()
                                   : std::getenv("VANTOR_CA_FILE") ? std::getenv("VANTOR_CA_FILE")
                                                                   : "";
        auto client = [&](const SplitURL& u) {
            auto c = std::make_unique<httplib::SSLClient>(u.host, u.port);
            if (!caFile.empty()) c->set_ca_cert_path(caFile.c_str());
            c->enable_server_certificate_verification(true);
            c->set_connection_timeout(5);
            c->set_read_timeout(10);
            return c;
        };
        httplib::Headers headers = {{"X-Tessaro-DeviceId", text("deviceId")},
                                    {"X-Tessaro-DeviceToken", text("deviceToken")},
                                    {"X-Client-Version", "1.0.0"},
                                    {"X-Client-Name", "CastReceiver"}};
        std::string path = url->pathAndQuery;
        path += path.find('?') == std::string::npos ? '?' : '&';
        path +=
            "responseType=xml&language=" + percentEncode(text("language").empty() ? "en" : text("language"));
        auto reply = client(*url)->Get(path, headers);
        if (!reply) return {"LOAD_FAILED", "The back end could not be reached."};
        if (reply->status != 200 || xmlText(reply->body, "status") != "success") {
            std::string code = xmlText(reply->body, "errorCode");
            std::string message = xmlText(reply->body, "userMessage");
            return {code.empty() ? "HTTP" + std::to_string(reply->status) : code, message};
        }
        auto playlist = splitHttps(xmlText(reply->body, "url"));
        if (!playlist) return {"LOAD_FAILED", "The session has no playlist."};
        auto list = client(*playlist)->Get(playlist->pathAndQuery);
        if (!list || list->status != 200 || list->body.rfind("#EXTM3U", 0) != 0)
            return {"LOAD_FAILED", "The playlist could not be fetched."};
        return {};
    }

    void load(Connection& c, const std::string& sender, const json& message) {
        const std::optional<long long> requestID = wholeNumber(message, "requestId");
        json description = message.value("media", json::object());
        if (!description.is_object()) description = json::object();
        json custom = message.value("customData", json());
        if (!custom.is_object()) custom = description.value("customData", json());
        if (!custom.is_object()) custom = json::object();
        bool refuse;
        {
            std::lock_guard lock(mutex);
            refuse = refuseLoad;
        }
        auto fail = [&](const std::string& code, const std::string& userMessage) {
            std::lock_guard lock(mutex);
            c.enqueue(transportID, sender, kMediaNamespace,
                      dump({{"type", "LOAD_FAILED"}, {"requestId", requestID.value_or(0)}}));
            if (!code.empty())
                toApplicationSenders(kErrorNamespace,
                                     dump({{"errorCode", code}, {"userMessage", userMessage}}));
        };
        if (refuse) return fail({}, {});
        const std::string contentID = description.value("contentId", std::string());
        auto [code, userMessage] = fetch(contentID, custom);
        if (!code.empty()) return fail(code, userMessage);

        std::lock_guard lock(mutex);
        MediaSnapshot snapshot;
        snapshot.mediaSessionID = (media ? media->mediaSessionID : 0) + 1;
        snapshot.contentID = contentID;
        const bool autoplay = message.value("autoplay", true);
        snapshot.playerState = autoplay ? "PLAYING" : "PAUSED";
        // The start is a place in the media: within its duration, or within any title's when none.
        const auto duration = description.find("duration");
        snapshot.duration = duration != description.end() && duration->is_number()
                                ? std::clamp(duration->get<double>(), 0.0, kLongestMedia)
                                : 0;
        const auto start = message.find("currentTime");
        snapshot.position = start != message.end() && start->is_number()
                                ? std::clamp(start->get<double>(), 0.0,
                                             snapshot.duration > 0 ? snapshot.duration : kLongestMedia)
                                : 0.0;
        snapshot.customDataJSON = dump(custom);
        if (media) {
            snapshot.subtitle = media->subtitle;
            snapshot.audioTrack = media->audioTrack;
        }
        media = snapshot;
        idleReason.clear();
        mediaClock = now();
        // The status names the item being played, as the service's receiver does.
        json reported = description;
        json item = custom.value("item", json());
        reported["customData"] = item.is_object() ? json{{"item", item}} : json::object();
        mediaDescription = reported;
        const std::string status = dump(mediaStatus(requestID));
        c.enqueue(transportID, sender, kMediaNamespace, status);
        json broadcast = mediaStatus(std::nullopt);
        for (auto& other : connections)
            for (auto& [s, d] : other->virtualConnections)
                if (d == transportID && !(other.get() == &c && s == sender))
                    other->enqueue(transportID, s, kMediaNamespace, dump(broadcast));
        toApplicationSenders(
            kDubbingNamespace,
            dump({{"tracks",
                   json::array(
                       {{{"language", "sv"}, {"name", "Svenska"}, {"streamIndex", 0}, {"enabled", true}},
                        {{"language", "en"},
                         {"name", "English"},
                         {"streamIndex", 1},
                         {"enabled", false}}})}}));
    }

    void mediaCommand(Connection& c, const std::string& sender, const std::string& type,
                      const json& message) {
        const std::optional<long long> requestID = wholeNumber(message, "requestId");
        std::lock_guard lock(mutex);
        if (type == "GET_STATUS") {
            c.enqueue(transportID, sender, kMediaNamespace, dump(mediaStatus(requestID)));
            return;
        }
        if (!media || wholeNumber(message, "mediaSessionId") != media->mediaSessionID) {
            c.enqueue(transportID, sender, kMediaNamespace,
                      dump({{"type", "INVALID_REQUEST"},
                            {"requestId", requestID.value_or(0)},
                            {"reason", "INVALID_MEDIA_SESSION_ID"}}));
            return;
        }
        advanceMedia();
        if (type == "PLAY") {
            media->playerState = "PLAYING";
        } else if (type == "PAUSE") {
            media->playerState = "PAUSED";
        } else if (type == "STOP") {
            media->playerState = "IDLE";
            idleReason = "CANCELLED";
        } else if (type == "SEEK") {
            const auto to = message.find("currentTime");
            if (to != message.end() && to->is_number())
                media->position =
                    std::clamp(to->get<double>(), 0.0, media->duration > 0 ? media->duration : kLongestMedia);
        } else {
            c.enqueue(transportID, sender, kMediaNamespace,
                      dump({{"type", "INVALID_REQUEST"},
                            {"requestId", requestID.value_or(0)},
                            {"reason", "INVALID_COMMAND"}}));
            return;
        }
        c.enqueue(transportID, sender, kMediaNamespace, dump(mediaStatus(requestID)));
    }

    // ---- one message ----

    void authenticate(Connection& c, const std::string& sender, const std::string& payload) {
        wire::DeviceAuthMessage challenge;
        if (!challenge.ParsePartialFromString(payload) || !challenge.IsInitialized() ||
            !challenge.has_challenge())
            return;
        AuthMode mode;
        {
            std::lock_guard lock(mutex);
            mode = authMode;
        }
        const wire::AuthChallenge& asked = challenge.challenge();
        // Signed as asked: SHA-1 unless SHA-256 is named, PSS only when named.
        const bool sha256 = mode != AuthMode::Sha1 && asked.hash_algorithm() == wire::SHA256;
        const bool pss = asked.signature_algorithm() == wire::RSASSA_PSS;
        const std::string nonce =
            mode == AuthMode::WrongNonce ? "not " + asked.sender_nonce() : asked.sender_nonce();
        wire::DeviceAuthMessage answer;
        switch (mode) {
            case AuthMode::Skip:
                return;
            case AuthMode::Error:
                answer.mutable_error()->set_error_type(wire::AuthError::INTERNAL_ERROR);
                break;
            case AuthMode::Valid:
            case AuthMode::Untrusted:
            case AuthMode::WrongSignature:
            case AuthMode::WrongNonce:
            case AuthMode::Sha1: {
                const tls::Issued& cert = mode == AuthMode::Untrusted ? otherDevice : device;
                auto* response = answer.mutable_response();
                response->set_client_auth_certificate(derOf(cert.certificatePem));
                response->set_signature(
                    sign(cert.privateKeyPem,
                         mode == AuthMode::WrongSignature ? nonce : nonce + c.certificateDer, sha256, pss));
                response->set_signature_algorithm(pss ? wire::RSASSA_PSS : wire::RSASSA_PKCS1v15);
                response->set_sender_nonce(nonce);
                response->set_hash_algorithm(sha256 ? wire::SHA256 : wire::SHA1);
                break;
            }
        }
        c.enqueue(kPlatformID, sender, kAuth, answer.SerializeAsString(), true);
    }

    void handle(Connection& c, const wire::CastMessage& message) {
        struct Notify {
            const std::function<void()>& f;
            ~Notify() {
                if (f) f();
            }
        } notify{options.onMessage};
        const bool binary = message.payload_type() == wire::CastMessage::BINARY;
        const std::string payload = binary ? message.payload_binary() : message.payload_utf8();
        const std::string& ns = message.namespace_();
        const std::string& sender = message.source_id();
        const std::string& destination = message.destination_id();
        {
            std::lock_guard lock(mutex);
            recorded.push_back({sender, destination, ns, binary, payload});
            if (silent && ns != kHeartbeat) return;
        }
        if (ns == kAuth) return authenticate(c, sender, payload);
        if (binary) return;
        json body = json::parse(payload, nullptr, false);
        const std::string type = body.is_object() ? body.value("type", std::string()) : std::string();

        if (ns == kHeartbeat) {
            std::lock_guard lock(mutex);
            if (type == "PING" && answerHeartbeat)
                c.enqueue(destination, sender, kHeartbeat, R"({"type":"PONG"})");
            return;
        }
        if (ns == kConnection) {
            std::lock_guard lock(mutex);
            if (type == "CONNECT") {
                c.virtualConnections.insert({sender, destination});
                // The application says it is ready on the subtitles namespace once a sender joins it.
                if (appID && destination == transportID)
                    c.enqueue(transportID, sender, kSubtitlesNamespace, "ready");
            } else if (type == "CLOSE") {
                c.virtualConnections.erase({sender, destination});
            }
            return;
        }
        if (ns == kReceiverNs && destination == kPlatformID) {
            const std::optional<long long> requestID = wholeNumber(body, "requestId");
            std::lock_guard lock(mutex);
            if (type == "GET_STATUS") {
                c.enqueue(kPlatformID, sender, kReceiverNs, dump(receiverStatus(requestID)));
            } else if (type == "LAUNCH") {
                const std::string wanted = body.value("appId", std::string());
                if (std::find(options.applicationIDs.begin(), options.applicationIDs.end(), wanted) ==
                    options.applicationIDs.end()) {
                    c.enqueue(kPlatformID, sender, kReceiverNs,
                              dump({{"type", "LAUNCH_ERROR"},
                                    {"requestId", requestID.value_or(0)},
                                    {"reason", "NOT_FOUND"}}));
                    return;
                }
                endApplication();
                appID = wanted;
                ++nextSession;
                sessionID = "session-" + std::to_string(nextSession) + "-" +
                            std::to_string(std::uint64_t(now() * 1000));
                transportID = "web-" + std::to_string(nextSession);
                c.enqueue(kPlatformID, sender, kReceiverNs, dump(receiverStatus(requestID)));
            } else if (type == "STOP") {
                endApplication();
                c.enqueue(kPlatformID, sender, kReceiverNs, dump(receiverStatus(requestID)));
            } else if (type == "SET_VOLUME") {
                const json level = body.is_object() ? body.value("volume", json::object()) : json::object();
                if (level.is_object()) {
                    if (auto l = level.find("level"); l != level.end() && l->is_number())
                        volume = std::clamp(l->get<double>(), 0.0, 1.0);
                    if (auto m = level.find("muted"); m != level.end() && m->is_boolean())
                        muted = m->get<bool>();
                }
                toAllSenders(kPlatformID, kReceiverNs, dump(receiverStatus(requestID)));
            }
            return;
        }
        std::string currentTransport;
        {
            std::lock_guard lock(mutex);
            if (!appID || destination != transportID) return;
            currentTransport = transportID;
        }
        if (ns == kMediaNamespace) {
            if (type == "LOAD") return load(c, sender, body);
            if (!type.empty()) mediaCommand(c, sender, type, body);
            return;
        }
        std::lock_guard lock(mutex);
        if (ns == kSubtitlesNamespace) {
            if (media) media->subtitle = payload;
        } else if (ns == kDubbingNamespace) {
            if (media && body.is_object() && body.contains("audioTrack") && body["audioTrack"].is_string())
                media->audioTrack = body["audioTrack"].get<std::string>();
        } else if (ns == kTeardownNamespace) {
            if (payload == "disconnect") endApplication();
        } else if (ns == kChainPlayNamespace) {
            if (type == "DISMISS")
                c.enqueue(currentTransport, sender, kChainPlayNamespace, R"({"type":"DISMISSED"})");
        }
    }

    // ---- connections ----

    void serve(std::shared_ptr<Connection> c) {
        SSL_set_fd(c->ssl, c->fd);
        timeval timeout{10, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (SSL_accept(c->ssl) != 1) {
            ERR_clear_error();
            c->finished = true;
            return;
        }
        timeval none{0, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        std::string buffer;
        char chunk[16384];
        while (!stopping && !c->drop) {
            std::string out;
            {
                std::lock_guard lock(c->mutex);
                out.swap(c->outbox);
            }
            if (!out.empty() && SSL_write(c->ssl, out.data(), int(out.size())) <= 0) break;
            pollfd fds[2] = {{c->fd, POLLIN, 0}, {c->wake, POLLIN, 0}};
            if (SSL_pending(c->ssl) == 0 && ::poll(fds, 2, -1) < 0) break;
            if (fds[1].revents & POLLIN) {
                uint64_t value;
                (void)!::read(c->wake, &value, sizeof value);
            }
            if (c->drop || stopping) break;
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && SSL_pending(c->ssl) == 0) continue;
            const int count = SSL_read(c->ssl, chunk, sizeof chunk);
            if (count <= 0) break;
            buffer.append(chunk, std::size_t(count));
            bool broken = false;
            while (buffer.size() >= 4) {
                uint32_t length;
                std::memcpy(&length, buffer.data(), 4);
                length = ntohl(length);
                if (length > kMaxMessage) {
                    broken = true;
                    break;
                }
                if (buffer.size() < 4 + length) break;
                wire::CastMessage message;
                const bool ok =
                    message.ParsePartialFromArray(buffer.data() + 4, int(length)) && message.IsInitialized();
                buffer.erase(0, 4 + length);
                if (!ok) {
                    broken = true;
                    break;
                }
                handle(*c, message);
            }
            if (broken) break;
        }
        ERR_clear_error();
        ::shutdown(c->fd, SHUT_RDWR);
        c->finished = true;
    }

    void acceptLoop() {
        while (!stopping) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) break;
            if (stopping) break;
            if (!(fds[0].revents & POLLIN)) continue;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            auto c = std::make_shared<Connection>();
            c->fd = fd;
            c->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            c->ssl = SSL_new(context);
            c->certificateDer = derOf(tlsCertificate.certificatePem);
            std::lock_guard lock(mutex);
            // Finished connections are joined here, so threads never pile up.
            std::erase_if(connections, [](const std::shared_ptr<Connection>& old) {
                if (!old->finished) return false;
                if (old->thread.joinable()) old->thread.join();
                return true;
            });
            connections.push_back(c);
            c->thread = std::thread([self = shared_from_this(), c] { self->serve(c); });
        }
    }

    // ---- announcing ----

    static void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState, void*) {}

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (state != AVAHI_CLIENT_S_RUNNING || self->avahiGroup) return;
        self->avahiGroup = avahi_entry_group_new(client, &Impl::groupChanged, nullptr);
        if (!self->avahiGroup) return;
        const std::string id = "id=" + self->options.deviceID, fn = "fn=" + self->options.friendlyName,
                          md = "md=" + self->options.modelName;
        const std::string name = self->options.friendlyName + " " + std::to_string(self->port);
        if (avahi_entry_group_add_service(self->avahiGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                          AvahiPublishFlags(0), name.c_str(), "_googlecast._tcp", nullptr,
                                          nullptr, self->port, id.c_str(), fn.c_str(), md.c_str(),
                                          nullptr) < 0)
            return;
        for (const auto& app : self->options.applicationIDs) {
            const std::string subtype = "_" + app + "._sub._googlecast._tcp";
            avahi_entry_group_add_service_subtype(self->avahiGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                  AvahiPublishFlags(0), name.c_str(), "_googlecast._tcp",
                                                  nullptr, subtype.c_str());
        }
        avahi_entry_group_commit(self->avahiGroup);
    }

    void announce() {
        avahiPoll = avahi_threaded_poll_new();
        if (!avahiPoll) return;
        int error = 0;
        avahiClient = avahi_client_new(avahi_threaded_poll_get(avahiPoll), AvahiClientFlags(0),
                                       &Impl::clientChanged, this, &error);
        if (!avahiClient || avahi_threaded_poll_start(avahiPoll) != 0) {
            if (avahiClient) avahi_client_free(avahiClient);
            avahiClient = nullptr;
            avahi_threaded_poll_free(avahiPoll);
            avahiPoll = nullptr;
        }
    }

    void stopAnnouncing() {
        if (!avahiPoll) return;
        avahi_threaded_poll_stop(avahiPoll);
        if (avahiGroup) avahi_entry_group_free(avahiGroup);
        if (avahiClient) avahi_client_free(avahiClient);
        avahi_threaded_poll_free(avahiPoll);
        avahiPoll = nullptr;
        avahiClient = nullptr;
        avahiGroup = nullptr;
    }
};

Receiver::Receiver() : impl_(std::make_shared<Impl>()) {}
Receiver::~Receiver() {
    stop();
}

bool Receiver::start(std::uint16_t port, const Options& options, std::string* error) {
    std::string why;
    auto failed = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    Impl& d = *impl_;
    d.options = options;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    if (*host && std::string(host).find_first_of(",:") == std::string::npos)
        names += std::string(",DNS:") + host + ",DNS:" + host + ".local";
    if (!tls::makeAuthority("Vantor Cast Test Root", d.root, why) ||
        !tls::issue(d.root, options.deviceID, "DNS:" + options.deviceID, deviceKeyPem(true), d.device, why) ||
        !tls::issue(d.root, "127.0.0.1", names, d.tlsCertificate, why))
        return failed(why);
    tls::Issued otherRoot;
    if (!tls::makeAuthority("Untrusted Cast Root", otherRoot, why) ||
        !tls::issue(otherRoot, options.deviceID, "DNS:" + options.deviceID, deviceKeyPem(false),
                    d.otherDevice, why))
        return failed(why);
    std::error_code ec;
    std::filesystem::create_directories(options.stateDir, ec);
    d.rootFile = options.stateDir / "cast-root.pem";
    {
        std::ofstream out(d.rootFile, std::ios::trunc);
        out << d.root.certificatePem;
        if (!out) return failed("cannot write " + d.rootFile.string());
    }

    d.context = SSL_CTX_new(TLS_server_method());
    BIO* certBio =
        BIO_new_mem_buf(d.tlsCertificate.certificatePem.data(), int(d.tlsCertificate.certificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio =
        BIO_new_mem_buf(d.tlsCertificate.privateKeyPem.data(), int(d.tlsCertificate.privateKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    const bool usable = d.context && cert && key && SSL_CTX_use_certificate(d.context, cert) == 1 &&
                        SSL_CTX_use_PrivateKey(d.context, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!usable) return failed("cannot set up TLS");

    d.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(d.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only a receiver on a fixed port is announced, and it listens where it is announced.
    const bool announced = options.announce && port != 0;
    address.sin_addr.s_addr = htonl(announced ? INADDR_ANY : INADDR_LOOPBACK);
    if (::bind(d.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d.listener, 16) != 0)
        return failed("cannot listen on port " + std::to_string(port));
    socklen_t length = sizeof address;
    getsockname(d.listener, reinterpret_cast<sockaddr*>(&address), &length);
    d.port = ntohs(address.sin_port);
    d.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d.acceptor = std::thread([impl = impl_] { impl->acceptLoop(); });
    if (announced) d.announce();
    return true;
}

void Receiver::stop() {
    Impl& d = *impl_;
    if (d.listener < 0) return;
    d.stopAnnouncing();
    d.stopping = true;
    const uint64_t one = 1;
    (void)!::write(d.wake, &one, sizeof one);
    if (d.acceptor.joinable()) d.acceptor.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(d.mutex);
        connections.swap(d.connections);
    }
    for (auto& c : connections) {
        c->drop = true;
        (void)!::write(c->wake, &one, sizeof one);
        if (c->thread.joinable()) c->thread.join();
    }
    ::close(d.listener);
    ::close(d.wake);
    d.listener = -1;
    if (d.context) SSL_CTX_free(d.context);
    d.context = nullptr;
}

std::uint16_t Receiver::port() const {
    return impl_->port;
}
std::string Receiver::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}
std::filesystem::path Receiver::trustRootFile() const {
    return impl_->rootFile;
}
const Options& Receiver::options() const {
    return impl_->options;
}

void Receiver::setAuthMode(AuthMode mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->authMode = mode;
}
void Receiver::setRefuseLoad(bool refuse) {
    std::lock_guard lock(impl_->mutex);
    impl_->refuseLoad = refuse;
}
void Receiver::setAnswerHeartbeat(bool answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->answerHeartbeat = answer;
}

void Receiver::setSilent(bool silent) {
    std::lock_guard lock(impl_->mutex);
    impl_->silent = silent;
}

void Receiver::dropConnections() {
    std::lock_guard lock(impl_->mutex);
    const uint64_t one = 1;
    for (auto& c : impl_->connections) {
        c->drop = true;
        (void)!::write(c->wake, &one, sizeof one);
    }
}

void Receiver::reportError(const std::string& errorCode, const std::string& userMessage) {
    std::lock_guard lock(impl_->mutex);
    impl_->toApplicationSenders(kErrorNamespace,
                                dump({{"errorCode", errorCode}, {"userMessage", userMessage}}));
}

void Receiver::sendToSenders(const std::string& protocolNamespace, const std::string& text) {
    std::lock_guard lock(impl_->mutex);
    impl_->toApplicationSenders(protocolNamespace, text);
}

void Receiver::finishMedia() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->media) return;
    impl_->advanceMedia();
    impl_->media->position = impl_->media->duration;
    impl_->media->playerState = "IDLE";
    impl_->idleReason = "FINISHED";
    impl_->toApplicationSenders(kMediaNamespace, dump(impl_->mediaStatus(std::nullopt)));
}

void Receiver::stopApplication() {
    std::lock_guard lock(impl_->mutex);
    impl_->endApplication();
}

std::vector<ReceivedMessage> Receiver::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

bool Receiver::receivedContains(std::string_view text) const {
    std::lock_guard lock(impl_->mutex);
    return std::any_of(impl_->recorded.begin(), impl_->recorded.end(),
                       [&](const ReceivedMessage& m) { return m.payload.find(text) != std::string::npos; });
}

std::size_t Receiver::count(std::string_view protocolNamespace, std::string_view type) const {
    std::lock_guard lock(impl_->mutex);
    std::size_t n = 0;
    for (const auto& m : impl_->recorded) {
        if (m.protocolNamespace != protocolNamespace) continue;
        if (!type.empty()) {
            json body = json::parse(m.payload, nullptr, false);
            if (!body.is_object() || body.value("type", std::string()) != type) continue;
        }
        ++n;
    }
    return n;
}

void Receiver::clearReceived() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
}

std::optional<MediaSnapshot> Receiver::media() const {
    std::lock_guard lock(impl_->mutex);
    impl_->advanceMedia();
    return impl_->media;
}

std::optional<std::string> Receiver::sessionID() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->appID) return std::nullopt;
    return impl_->sessionID;
}

std::size_t Receiver::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return std::count_if(impl_->connections.begin(), impl_->connections.end(),
                         [](const auto& c) { return !c->finished; });
}

std::optional<std::uint16_t> portFromText(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::in_range<std::uint16_t>(value)) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace vantor::receiver

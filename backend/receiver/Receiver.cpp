/*
 * Acts as a cast receiver: it accepts TLS connections, exchanges length-prefixed protobuf messages
 * with senders, runs one application at a time and plays its media on a clock without decoding
 * anything. Receiver::start makes the certificates and starts acceptLoop, which gives each
 * connection a thread in serve; serve cuts the byte stream into messages and handle routes them by
 * namespace. Replies go through Connection::enqueue to the thread that owns the connection.
 * Impl::mutex guards the application, media and connection list, and is released while fetch uses
 * the network. Timed events come from runDue, called by the ticker, by incoming messages or by the
 * owner.
 */
#include "Receiver.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/thread-watch.h>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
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
// The address of the receiver itself. A running application has an address of its own,
// transportID, and senders join the two separately.
constexpr const char* kPlatformID = "receiver-0";
// 65,536 bytes. A longer length prefix makes serve end the connection before it collects the body.
constexpr std::size_t kMaxMessage = 64 * 1024;
// The longest media believed of a sender, in seconds: a duration or a start beyond it is held to it.
constexpr double kLongestMedia = 1e6;
// The largest reply of the back end the application reads (a session, a manifest).
constexpr std::size_t kMaxReply = 4 * 1024 * 1024;
// The next-episode countdown when the session names none, and the longest believed.
constexpr long long kDefaultCountdown = 15;
// A countdown above this is not cut to 600 but treated as unreadable, so 601 gives the default of
// 15.
constexpr long long kLongestCountdown = 600;

// Compact output. Texts from senders may hold invalid UTF-8, on which the default handler throws;
// this one writes the replacement character instead.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Seconds since the epoch with their fraction. This is wall time and can jump back, which
// advanceMedia and nextDueIn allow for.
double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The binary form of the first certificate in a PEM text, or an empty string when it cannot be
// read.
std::string derOf(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::string der;
    if (cert) {
        unsigned char* bytes = nullptr;
        // With a null pointer, i2d_X509 allocates the buffer itself, and it must be released with
        // OPENSSL_free.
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
    // Any step that fails leaves the signature empty. The scheme context belongs to md and goes
    // with it, so it is not freed here. The last call has no output buffer and just asks how much
    // room the signature may need.
    if (key && md && EVP_DigestSignInit(md, &scheme, sha256 ? EVP_sha256() : EVP_sha1(), nullptr, key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(scheme, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) > 0 &&
        (!pss || EVP_PKEY_CTX_set_rsa_pss_saltlen(scheme, RSA_PSS_SALTLEN_DIGEST) > 0) &&
        EVP_DigestSign(md, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) == 1) {
        // The buffer gets the largest size first, 256 bytes for a 2048-bit key, and is then cut to
        // the length really written.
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
    // Several receivers may start at once in one process; the lock makes them wait for the slow
    // key generation instead of repeating it.
    static std::mutex mutex;
    static std::string keys[2];
    std::lock_guard lock(mutex);
    std::string& pem = keys[trusted ? 0 : 1];
    // A failed attempt leaves the text empty, so the next call tries again.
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
    // Unsigned values are tested first because is_number_integer is true for them as well, and one
    // above 9223372036854775807 would turn negative in the conversion.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (!std::in_range<long long>(value)) return std::nullopt;
        return static_cast<long long>(value);
    }
    // A number written with a fraction, such as 5.0, is a float to the JSON library and gives
    // none.
    if (it->is_number_integer()) return it->get<long long>();
    return std::nullopt;
}

// A whole number of a text (a cue point's milliseconds, a countdown, a manifest's ticks), or none when
// it is not one or lies outside [0, most].
std::optional<long long> wholeNumberOf(std::string_view text, long long most) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // from_chars takes no leading plus sign and reports empty text and overflow as errors; the end
    // check refuses leftovers. So " 90000 " gives 90000 and "90s" gives none.
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > most)
        return std::nullopt;
    return value;
}

// The back end's XML replies, read by element names without their prefixes: never the network, never
// an entity.
struct XmlDocument {
    xmlDoc* doc = nullptr;
    // An oversized or malformed body leaves doc null. root() is then null too, and the lookups
    // below turn that into empty texts, so callers need no separate parse check.
    explicit XmlDocument(const std::string& body) {
        if (body.size() <= kMaxReply)
            doc = xmlReadMemory(body.data(), int(body.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~XmlDocument() {
        if (doc) xmlFreeDoc(doc);
    }
    // The destructor frees the tree, so a copy would free it a second time.
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    xmlNode* root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

bool named(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// A null parent gives an empty list, which lets lookups be chained without a test at each step, as
// readNextTitle does from "rss" down to "item".
std::vector<xmlNode*> children(xmlNode* parent, const char* name) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (named(c, name)) out.push_back(c);
    return out;
}

xmlNode* child(xmlNode* parent, const char* name) {
    auto all = children(parent, name);
    return all.empty() ? nullptr : all.front();
}

// The text of the node and its descendants joined. A missing node and an empty one both give "".
std::string textOf(xmlNode* node) {
    if (!node) return {};
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

std::string attributeOf(xmlNode* node, const char* name) {
    if (!node) return {};
    // Matches the attribute's local name whatever its namespace, and returns a copy that has to be
    // freed.
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Compares byte by byte. The casts are needed because std::tolower is undefined for negative char
// values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// What the application knows of a title's end from its playback session: where its cue point is, how
// long the countdown runs, and the title that follows with its stream for receivers.
struct ChainPlan {
    // Empty when the session has no readable cue point; the title then plays to its end without a
    // countdown.
    std::optional<double> cue;  // seconds into the title
    long long countdown = kDefaultCountdown;
    json next;                  // the next title's item dictionary; null when none follows
    // Set together with next: readNextTitle fills next only when this is not empty. startMedia
    // relies on that and tests next alone before runDue fetches this URL.
    std::string nextContentID;  // its Smooth content, a receiver's playback session
    double nextDuration = 0;
};

// The first item of the session's channel of following titles, as the item dictionary a sender reads.
void readNextTitle(xmlNode* result, ChainPlan& plan) {
    xmlNode* item = child(child(child(result, "rss"), "channel"), "item");
    const std::string guid = textOf(child(item, "guid"));
    // A following title without a guid is ignored and leaves the plan without a next title.
    if (guid.empty()) return;
    json next = {{"guid", guid}, {"title", textOf(child(item, "title"))}};
    // Leaves out keys whose element is missing or empty, so a film, for example, carries no
    // "seasonNumber".
    auto put = [&](const char* key, const std::string& value) {
        if (!value.empty()) next[key] = value;
    };
    put("seasonNumber", textOf(child(item, "season")));
    put("episodeNumber", textOf(child(item, "episodeInSeason")));
    put("series", textOf(child(item, "series")));
    put("episodeDescription", textOf(child(item, "description")));
    json videos = json::array();
    for (xmlNode* content : children(child(item, "group"), "content")) {
        if (attributeOf(content, "medium") != "video") continue;
        const std::string profile = attributeOf(content, "profile");
        json video = {{"url", attributeOf(content, "url")}};
        if (!profile.empty()) video["profile"] = profile;
        videos.push_back(video);
        // The first entry with this profile wins, in any letter case. Its duration is in whole
        // seconds, and an unreadable one becomes 0, for which runDue uses the manifest's length.
        if (plan.nextContentID.empty() && equalsIgnoringCase(profile, "VTLM-SMOOTH-PlayReady")) {
            plan.nextContentID = attributeOf(content, "url");
            plan.nextDuration = double(wholeNumberOf(attributeOf(content, "duration"), 1000000).value_or(0));
        }
    }
    next["videos"] = videos;
    // A title without a Smooth stream cannot be chained to, so it is not offered either.
    if (!plan.nextContentID.empty()) plan.next = next;
}

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a letter outside ASCII becomes several escapes: "é" in UTF-8 is written
    // %C3%A9. The unsigned type keeps the table index below from going negative.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            // The high four bits and then the low four: '/' is 0x2F and becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The parts an HTTPS request needs. The host has no brackets around an IPv6 address, and the path
// starts with '/'.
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
    // A colon separates a port only when no bracket is present or when it comes after the closing
    // one. "[::1]:8443" has its last colon at 5, after the bracket at 4, so it has a port; in
    // "[::1]" the last colon is at 2 and belongs to the address.
    if (colon != std::string::npos && authority.find(']') == std::string::npos
            ? true
            : colon > authority.find(']')) {
        if (colon == std::string::npos) {
            out.host = authority;
        } else {
            out.host = authority.substr(0, colon);
            // An unreadable port becomes 0, which the last check refuses together with a written
            // 0.
            out.port = portFromText(authority.substr(colon + 1)).value_or(0);
        }
    } else {
        out.host = authority;
    }
    if (out.host.size() >= 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
    if (out.host.empty() || out.port == 0) return std::nullopt;
    return out;
}

// One accepted TCP connection. Its own thread, in serve, does the TLS reading and writing, because
// an SSL object must not be used by two threads at once. Other threads append to the outbox or set
// drop, and then write to wake.
struct Connection {
    int fd = -1;
    // An eventfd that serve polls beside the socket, so a queued message or a drop interrupts its
    // wait.
    int wake = -1;
    SSL* ssl = nullptr;
    std::thread thread;
    std::mutex mutex;
    // Complete frames waiting to be written, guarded by this connection's own mutex.
    std::string outbox;
    // Asks serve to end. Whoever sets it must write to wake afterwards, or the thread stays in
    // poll until the peer sends something.
    std::atomic<bool> drop{false};
    // Set by serve as its last act. From then on acceptLoop may join the thread and remove the
    // connection.
    std::atomic<bool> finished{false};
    std::string certificateDer;  // this connection's TLS certificate, for authentication
    std::set<std::pair<std::string, std::string>> virtualConnections;  // (sender, destination), state lock

    // The thread must have been joined before the last owner lets go, since destroying a joinable
    // std::thread ends the process.
    ~Connection() {
        if (ssl) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
        if (wake >= 0) ::close(wake);
    }

    // Queues one message and returns without waiting for the network. Callers may hold the state
    // lock: the order is state lock first, then this connection's, and serve releases the latter
    // before it handles a message.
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
        // The prefix is the body's length in network byte order, without its own four bytes: a
        // body of 300 bytes is announced as 00 00 01 2C.
        const uint32_t length = htonl(uint32_t(body.size()));
        {
            // Prefix and body are appended under one lock, so frames from two threads cannot mix.
            std::lock_guard lock(mutex);
            outbox.append(reinterpret_cast<const char*>(&length), 4);
            outbox += body;
        }
        // An eventfd adds up its writes, so several messages may cause a single wake-up. That is
        // enough, as serve takes the whole outbox at once.
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
};

}  // namespace

// The state behind Receiver. The accept, ticker and connection threads hold shared ownership of
// it, so it stays alive as long as one of them runs.
struct Receiver::Impl : std::enable_shared_from_this<Receiver::Impl> {
    Options options;
    // Guards the modes, the application, its media, the recorded messages and the connection list.
    // It is not recursive: helpers marked "lock held" must not take it, and load, runDue and
    // authenticate must be called without it.
    mutable std::mutex mutex;
    std::filesystem::path rootFile;
    // The root signs both tlsCertificate and device. otherDevice comes from a second root that
    // start does not write to disk, so a sender trusting rootFile must refuse it.
    tls::Issued root, tlsCertificate, device, otherDevice;
    SSL_CTX* context = nullptr;
    int listener = -1;
    int wake = -1;
    std::uint16_t port = 0;
    // Set under the lock, so the ticker cannot check it, miss the notification and then sleep on.
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::shared_ptr<Connection>> connections;

    // Modes.
    AuthMode authMode = AuthMode::Valid;
    bool refuseLoad = false;
    // Messages are still recorded and heartbeats still answered; other namespaces get no reply.
    bool silent = false;
    bool answerHeartbeat = true;

    // The application and its media (under the lock).
    std::optional<std::string> appID;
    // The session and transport ids keep their old values after the application ends, so they mean
    // something only while appID is set.
    std::string sessionID;
    std::string transportID;
    // Counts launches. Transport ids "web-1", "web-2" therefore differ, and a message for an ended
    // application does not reach its successor.
    int nextSession = 0;
    double volume = 1;
    bool muted = false;
    std::optional<MediaSnapshot> media;
    double mediaClock = 0;  // when media->position was last set
    json mediaDescription;  // the load's media
    json loadCustom;        // the custom data of the load playing, also for the titles it chains to
    // Grows with each incoming message until clearReceived empties it.
    std::vector<ReceivedMessage> recorded;

    // Chain play of the media playing: waiting for the cue, counting down to the next title, or over
    // (no next title, dismissed, or the next one loading).
    enum class Chain { Waiting, CountingDown, Over };
    ChainPlan plan;
    // Waiting is entered only when the plan has both a cue and a next title, which is why the
    // clock code reads *plan.cue in that state without a test.
    Chain chain = Chain::Over;
    // A time on the scale of now(), meaningful while the chain is CountingDown.
    double countdownEnds = 0;
    bool endReported = false;  // the media's end on its own clock has been told to the senders
    std::uint64_t loads = 0;   // loads so far: a chained load applies only if no other came meanwhile

    // On the system clock the receiver acts on its own (the ticker); on a given clock, when a message
    // arrives or runDue() is called.
    std::condition_variable timing;
    std::thread ticker;

    // Avahi.
    AvahiThreadedPoll* avahiPoll = nullptr;
    AvahiClient* avahiClient = nullptr;
    // Also the mark that the service has been published: clientChanged does nothing more once it
    // is set.
    AvahiEntryGroup* avahiGroup = nullptr;

    double now() const { return options.clock ? options.clock() : systemNow(); }

    void log(const std::string& line) const {
        if (options.log) options.log(line);
    }

    static std::string seconds(double value) { return std::to_string(std::llround(value)) + " s"; }
    static std::string describe(const json& item) {
        if (!item.is_object()) return "an item";
        std::string out = item.value("guid", std::string());
        if (item.contains("title") && item["title"].is_string())
            out += " \"" + item["title"].get<std::string>() + "\"";
        return out;
    }

    // ---- media state (lock held) ----

    void advanceMedia() {
        // Brings the position up to the present; whoever reads or changes the media calls it
        // first. With position 100 set at time 1000, a call at 1012.5 while playing gives 112.5.
        if (!media) return;
        const double t = now();
        if (media->playerState == "PLAYING") {
            // A clock that was set back adds nothing instead of rewinding the media.
            media->position += std::max(0.0, t - mediaClock);
            // A duration of 0 means unknown, and such media does not end by itself. Otherwise the
            // position is held at the duration and the state becomes IDLE.
            if (media->duration > 0 && media->position >= media->duration) {
                media->position = media->duration;
                media->playerState = "IDLE";
                idleReason = "FINISHED";
            }
        }
        // Moved on while paused or idle too, so that the time spent paused is not added once
        // playing resumes.
        mediaClock = t;
    }
    // "FINISHED" or "CANCELLED", and empty after a new load. runDue announces an end only for
    // "FINISHED", so a stop asked for by a sender is not reported as one.
    std::string idleReason;

    // The state of the receiver: the application, if one runs, and the volume. Without an
    // application the list is empty, which tells senders that it has ended.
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
        // A status that answers no request carries the id 0.
        out["requestId"] = requestID.value_or(0);
        return out;
    }

    // Not const, because the position is advanced before it is reported. With nothing loaded the
    // status list is empty.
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
        // One copy goes to each sender id joined to the application, so a connection carrying two
        // such senders gets two.
        for (auto& c : connections)
            for (auto& [sender, destination] : c->virtualConnections)
                if (destination == transportID) c->enqueue(transportID, sender, ns, text);
    }

    // Called with kPlatformID, this reaches the senders joined to the receiver itself; a sender
    // joined to the application alone does not hear it.
    void toAllSenders(const std::string& source, const std::string& ns, const std::string& text) {
        std::set<Connection*> done;
        for (auto& c : connections)
            for (auto& [sender, destination] : c->virtualConnections)
                if (destination == source || (source == kPlatformID && destination == kPlatformID))
                    c->enqueue(source, sender, ns, text);
    }

    // Does nothing without an application, so LAUNCH and STOP can call it unconditionally. The
    // order matters: CLOSE goes out while the virtual connections still exist, and the status goes
    // out after appID is cleared, so that it lists no application.
    void endApplication() {
        if (!appID) return;
        log("application " + *appID + " stopped");
        for (auto& c : connections) {
            for (auto& [sender, destination] : c->virtualConnections)
                if (destination == transportID)
                    c->enqueue(transportID, sender, kConnection, R"({"type":"CLOSE"})");
            // Removed in a separate pass, because erasing inside the loop above would invalidate
            // its iterator.
            std::erase_if(c->virtualConnections, [&](const auto& v) { return v.second == transportID; });
        }
        appID.reset();
        media.reset();
        toAllSenders(kPlatformID, kReceiverNs, dump(receiverStatus(std::nullopt)));
    }

    // ---- the application's load ----

    struct Fetched {
        std::string errorCode;  // empty when the session and its stream were fetched
        std::string userMessage;
        ChainPlan plan;
        double streamDuration = 0;  // from a Smooth manifest, 0 when it gives none
    };

    // What the service's receiver application does with a load: sets up the playback session at the
    // content id with the device headers of the custom data, then fetches the stream it names (a
    // Smooth manifest, or an HLS playlist). The session also gives the cue point, the countdown and
    // the next title.
    Fetched fetch(const std::string& contentID, const json& custom) const {
        // A header value from the custom data; a missing key or a value of another type gives an
        // empty text.
        auto text = [&](const char* key) {
            auto it = custom.find(key);
            return it != custom.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        auto failed = [](std::string code, std::string message) {
            Fetched out;
            out.errorCode = std::move(code);
            out.userMessage = std::move(message);
            return out;
        };
        auto url = splitHttps(contentID);
        if (!url) return failed("LOAD_FAILED", "The content id is not an https URL.");
        // The CA file of the options comes first, then the environment variable. With neither, no
        // CA file is set on the client.
        const std::string caFile = !options.backendCaFile.empty()  ? options.backendCaFile.string()
                                   : std::getenv("VANTOR_CA_FILE") ? std::getenv("VANTOR_CA_FILE")
                                                                   : "";
        // A new client for each request, as the session and the stream may be on different hosts.
        // The timeouts are why fetch must run without the state lock: one slow reply may hold its
        // thread for seconds.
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
        // A content id may already have a query: "/s?id=5" becomes
        // "/s?id=5&responseType=xml&language=en", while "/s" gets a '?'.
        path += path.find('?') == std::string::npos ? '?' : '&';
        path +=
            "responseType=xml&language=" + percentEncode(text("language").empty() ? "en" : text("language"));
        auto reply = client(*url)->Get(path, headers);
        if (!reply) return failed("LOAD_FAILED", "The back end could not be reached.");
        XmlDocument session(reply->body);
        xmlNode* result = session.root();
        // Both the HTTP status and the document's own status must tell of success. The error code
        // comes from the document when it has one; otherwise a 503 gives "HTTP503", and a 200 with
        // an unreadable body gives "HTTP200".
        if (reply->status != 200 || textOf(child(result, "status")) != "success") {
            std::string code = textOf(child(result, "errorCode"));
            return failed(code.empty() ? "HTTP" + std::to_string(reply->status) : code,
                          textOf(child(result, "userMessage")));
        }
        auto streamURL = splitHttps(textOf(child(result, "url")));
        if (!streamURL) return failed("LOAD_FAILED", "The session names no stream.");
        // The device headers go to the session alone; the stream is fetched without them.
        auto stream = client(*streamURL)->Get(streamURL->pathAndQuery);
        if (!stream || stream->status != 200)
            return failed("LOAD_FAILED", "The stream could not be fetched.");
        Fetched out;
        // Looks at the very start of the body only. A playlist is not read further, so its
        // streamDuration stays 0.
        if (stream->body.rfind("#EXTM3U", 0) != 0) {
            XmlDocument manifest(stream->body);
            xmlNode* root = manifest.root();
            if (!named(root, "SmoothStreamingMedia"))
                return failed("LOAD_FAILED", "The stream is neither a Smooth manifest nor a playlist.");
            // Both values are in ticks: a Duration of 6000000000 at the default scale of 10000000
            // per second is 600 seconds. A TimeScale of 0 is readable, so it has to be kept out of
            // the division below.
            const auto scale = wholeNumberOf(attributeOf(root, "TimeScale"), 1000000000).value_or(10000000);
            const auto length =
                wholeNumberOf(attributeOf(root, "Duration"), std::numeric_limits<long long>::max());
            if (scale > 0 && length)
                out.streamDuration = std::min(double(*length) / double(scale), kLongestMedia);
        }
        // The first cue point is where the next title is offered (its text is milliseconds).
        if (auto cue = wholeNumberOf(textOf(child(child(result, "cuePoints"), "cuePoint")),
                                     static_cast<long long>(kLongestMedia) * 1000))
            out.plan.cue = double(*cue) / 1000;
        // Without this element the plan keeps its default countdown, and an unreadable value gives
        // the same default.
        if (xmlNode* timer = child(result, "chainplayTimer"))
            out.plan.countdown = wholeNumberOf(textOf(timer), kLongestCountdown).value_or(kDefaultCountdown);
        readNextTitle(result, out.plan);
        return out;
    }

    // Starts the media of a load (lock held): the status names the item being played, as the service's
    // receiver does, and chain play waits for the session's cue.
    void startMedia(const std::string& contentID, json description, const json& custom, bool autoplay,
                    std::optional<double> start, const ChainPlan& session) {
        MediaSnapshot snapshot;
        // One higher than the media it replaces, or 1 for the first after a launch. Commands that
        // still name the old id are then refused by mediaCommand.
        snapshot.mediaSessionID = (media ? media->mediaSessionID : 0) + 1;
        snapshot.contentID = contentID;
        snapshot.playerState = autoplay ? "PLAYING" : "PAUSED";
        // The sender's number is held to the range from 0 to kLongestMedia; a missing or
        // non-numeric duration becomes 0, unknown.
        const auto duration = description.find("duration");
        snapshot.duration = duration != description.end() && duration->is_number()
                                ? std::clamp(duration->get<double>(), 0.0, kLongestMedia)
                                : 0;
        // The start is a place in the media: within its duration, or within any title's when none.
        snapshot.position =
            start ? std::clamp(*start, 0.0, snapshot.duration > 0 ? snapshot.duration : kLongestMedia) : 0.0;
        snapshot.customDataJSON = dump(custom);
        // The viewer's subtitle and audio choices carry over to the new title, so they must be
        // copied before media is overwritten.
        if (media) {
            snapshot.subtitle = media->subtitle;
            snapshot.audioTrack = media->audioTrack;
        }
        media = snapshot;
        idleReason.clear();
        mediaClock = now();
        loadCustom = custom;
        json item = custom.value("item", json());
        // Replaces the custom data in the status with the item alone, so the device token a load
        // carries is not repeated to other senders.
        description["customData"] = item.is_object() ? json{{"item", item}} : json::object();
        mediaDescription = description;
        plan = session;
        // Without both a cue and a next title there is nothing to wait for, and the chain counts
        // as over from the start.
        chain = plan.cue && !plan.next.is_null() ? Chain::Waiting : Chain::Over;
        endReported = false;
        // Lets runDue notice that a sender loaded something else while it was fetching the next
        // title.
        ++loads;
        log("playing " + describe(item) + " from " + seconds(media->position) + " of " +
            seconds(media->duration) +
            (chain == Chain::Waiting ? "; cue at " + seconds(*plan.cue) + ", then " + describe(plan.next) +
                                           " after " + std::to_string(plan.countdown) + " s"
                                     : std::string("; no title follows")));
        // The ticker sleeps on the old deadline, or on none, and has to work out a new one.
        timing.notify_all();
    }

    // Sends the same two tracks for any title; the audio track a sender has chosen does not change
    // the list.
    void tellDubbingTracks() {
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

    // ---- the application's own clock ----

    // Seconds until the next thing the application does by itself (lock held), or none.
    std::optional<double> nextDueIn() {
        if (!appID || !media) return std::nullopt;
        const double t = now();
        std::optional<double> due;
        // Keeps the nearest deadline and turns one already past into 0, so that tick acts at once.
        auto consider = [&](double in) { due = std::min(due.value_or(in), std::max(0.0, in)); };
        if (media->playerState == "PLAYING") {
            // Works out the current position without storing it. At 100 seconds, with a cue at 130
            // and a duration of 160, the result is 30.
            const double position = media->position + std::max(0.0, t - mediaClock);
            if (chain == Chain::Waiting) consider(*plan.cue - position);
            if (media->duration > 0) consider(media->duration - position);
        } else if (media->playerState == "IDLE" && !endReported && idleReason == "FINISHED") {
            // A status reply may already have moved the media to its end through advanceMedia; the
            // senders still have to be told, so this is due now.
            consider(0);
        }
        // Looked at in every player state: the countdown follows the clock, not the position, and
        // runs on while the media is paused.
        if (chain == Chain::CountingDown) consider(countdownEnds - t);
        return due;
    }

    // Does what the clock has reached: the cue (the countdown starts and the senders are told), the
    // end of the countdown (the next title loads), the end of the media (the senders are told).
    void runDue() {
        std::optional<std::pair<std::uint64_t, json>> chained;  // (loads, custom data of the next title)
        {
            std::lock_guard lock(mutex);
            if (!appID || !media) return;
            advanceMedia();
            // The steps run in this order so that one late call can catch up: a countdown of 0
            // starts and ends within the same call.
            if (chain == Chain::Waiting && media->position >= *plan.cue) {
                chain = Chain::CountingDown;
                // Counted from the time of this call, not from the moment the cue was passed, so
                // senders get the full countdown even when the call comes late.
                countdownEnds = now() + double(plan.countdown);
                log("cue point at " + seconds(*plan.cue) + ": next " + describe(plan.next) + " in " +
                    std::to_string(plan.countdown) + " s");
                toApplicationSenders(
                    kChainPlayNamespace,
                    dump({{"type", "START"},
                          {"media",
                           {{"customData",
                             {{"item", plan.next}, {"chainplayTimerStart", plan.countdown}}}}}}));
            }
            if (chain == Chain::CountingDown && now() >= countdownEnds) {
                // Set before the lock is released for the fetch, or another thread calling runDue
                // meanwhile would load the next title a second time.
                chain = Chain::Over;
                // Starts from the custom data of the current load, because the device headers in
                // it are needed for the next session too.
                json custom = loadCustom.is_object() ? loadCustom : json::object();
                custom["assetId"] = plan.next.value("guid", std::string());
                custom["item"] = plan.next;
                chained.emplace(loads, custom);
                log("countdown over: loading " + describe(plan.next));
            }
            // When the next title is about to load in this call, the end of the old one is not
            // announced.
            if (media->playerState == "IDLE" && idleReason == "FINISHED" && !endReported && !chained) {
                endReported = true;
                log("finished " + describe(loadCustom.value("item", json())));
                toApplicationSenders(kMediaNamespace, dump(mediaStatus(std::nullopt)));
            }
        }
        if (!chained) return;
        // A copy taken under the lock, since the plan may be replaced by another load while the
        // fetch runs.
        const ChainPlan before = [&] {
            std::lock_guard lock(mutex);
            return plan;
        }();
        const Fetched fetched = fetch(before.nextContentID, chained->second);
        std::lock_guard lock(mutex);
        // The lock was released during the fetch, so the application may have ended or another
        // load may have come; the result is then dropped.
        if (!appID || loads != chained->first) return;  // a sender loaded something else meanwhile
        // A failed chain is reported once and not tried again, as the chain is already Over.
        if (!fetched.errorCode.empty()) {
            log("the next title could not be loaded: " + fetched.errorCode);
            toApplicationSenders(kErrorNamespace, dump({{"errorCode", fetched.errorCode},
                                                        {"userMessage", fetched.userMessage}}));
            return;
        }
        const json& next = chained->second["item"];
        const std::string title = next.value("title", std::string());
        const std::string series = next.value("series", std::string());
        json description = {
            {"contentId", before.nextContentID},
            {"streamType", "BUFFERED"},
            {"contentType", "text/xml"},
            {"duration", before.nextDuration > 0 ? before.nextDuration : fetched.streamDuration},
            {"metadata", {{"metadataType", 0}, {"title", series.empty() ? title : series}}}};
        // For an episode the series name is the main title and the episode's own title moves to
        // the subtitle.
        if (!series.empty()) description["metadata"]["subtitle"] = title;
        // Plays at once from the beginning. The plan of the newly fetched session comes along, so
        // the chain can go on to the title after this one.
        startMedia(before.nextContentID, description, chained->second, true, 0.0, fetched.plan);
        toApplicationSenders(kMediaNamespace, dump(mediaStatus(std::nullopt)));
        tellDubbingTracks();
    }

    // A peer that has gone (a sender that gave up on this receiver or quit, the back end mid-fetch) must
    // give EPIPE on this thread, not end the process: the receiver outlives its peers.
    static void blockBrokenPipes() {
        // The signal mask belongs to the calling thread, which is why tick and serve each call
        // this before any network work.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    }

    // The ticker thread's loop: sleep until the next deadline, then let runDue act. An early or
    // spurious wake-up does no harm, because runDue compares with the clock itself and the
    // deadline is worked out again.
    void tick() {
        blockBrokenPipes();
        std::unique_lock lock(mutex);
        while (!stopping) {
            const auto due = nextDueIn();
            // With nothing due the thread waits for a notification, which startMedia, mediaCommand
            // and stop give.
            if (!due)
                timing.wait(lock);
            else if (*due > 0)
                timing.wait_for(lock, std::chrono::duration<double>(std::min(*due, 3600.0)));
            if (stopping) break;
            // runDue takes the same lock itself, and it may spend seconds in a fetch.
            lock.unlock();
            runDue();
            lock.lock();
        }
    }

    void load(Connection& c, const std::string& sender, const json& message) {
        const std::optional<long long> requestID = wholeNumber(message, "requestId");
        json description = message.value("media", json::object());
        if (!description.is_object()) description = json::object();
        // The custom data may be in the message or inside its media description; the message comes
        // first. What remains is an object in any case, as fetch and startMedia expect.
        json custom = message.value("customData", json());
        if (!custom.is_object()) custom = description.value("customData", json());
        if (!custom.is_object()) custom = json::object();
        bool refuse;
        {
            std::lock_guard lock(mutex);
            refuse = refuseLoad;
        }
        // Takes the state lock itself, so it must be called without it. LOAD_FAILED goes to the
        // sender that asked, and the error text to all senders joined to the application.
        auto fail = [&](const std::string& code, const std::string& userMessage) {
            std::lock_guard lock(mutex);
            c.enqueue(transportID, sender, kMediaNamespace,
                      dump({{"type", "LOAD_FAILED"}, {"requestId", requestID.value_or(0)}}));
            if (!code.empty())
                toApplicationSenders(kErrorNamespace,
                                     dump({{"errorCode", code}, {"userMessage", userMessage}}));
        };
        // A set refusal answers before any network access, and with an empty code, so no error
        // message follows.
        if (refuse) return fail({}, {});
        const std::string contentID = description.value("contentId", std::string());
        // Runs without the state lock. Later messages on this connection wait for it, while other
        // connections are still served.
        const Fetched fetched = fetch(contentID, custom);
        if (!fetched.errorCode.empty()) {
            log("load of " + describe(custom.value("item", json())) + " failed: " + fetched.errorCode);
            return fail(fetched.errorCode, fetched.userMessage);
        }

        std::lock_guard lock(mutex);
        const auto given = description.find("duration");
        // A positive duration from the sender stands; otherwise the manifest's length takes its
        // place. With a playlist there is none, and the duration stays unknown.
        if ((given == description.end() || !given->is_number() || given->get<double>() <= 0) &&
            fetched.streamDuration > 0)
            description["duration"] = fetched.streamDuration;
        const auto start = message.find("currentTime");
        startMedia(
            contentID, description, custom, message.value("autoplay", true),
            start != message.end() && start->is_number() ? std::optional(start->get<double>()) : std::nullopt,
            fetched.plan);
        // The sender that asked gets its own request id back; the others get the same status below
        // with id 0.
        const std::string status = dump(mediaStatus(requestID));
        c.enqueue(transportID, sender, kMediaNamespace, status);
        json broadcast = mediaStatus(std::nullopt);
        for (auto& other : connections)
            for (auto& [s, d] : other->virtualConnections)
                if (d == transportID && !(other.get() == &c && s == sender))
                    other->enqueue(transportID, s, kMediaNamespace, dump(broadcast));
        tellDubbingTracks();
    }

    void mediaCommand(Connection& c, const std::string& sender, const std::string& type,
                      const json& message) {
        const std::optional<long long> requestID = wholeNumber(message, "requestId");
        std::lock_guard lock(mutex);
        // Answered before the session check, so that a sender which does not know the media
        // session id yet can learn it here.
        if (type == "GET_STATUS") {
            c.enqueue(transportID, sender, kMediaNamespace, dump(mediaStatus(requestID)));
            return;
        }
        // A missing or non-integer id is an empty optional, which equals no number and is refused
        // like a wrong one.
        if (!media || wholeNumber(message, "mediaSessionId") != media->mediaSessionID) {
            c.enqueue(transportID, sender, kMediaNamespace,
                      dump({{"type", "INVALID_REQUEST"},
                            {"requestId", requestID.value_or(0)},
                            {"reason", "INVALID_MEDIA_SESSION_ID"}}));
            return;
        }
        // Has to come before the state changes, so that time played up to now is counted under the
        // old state.
        advanceMedia();
        if (type == "PLAY") {
            media->playerState = "PLAYING";
            log("playing at " + seconds(media->position));
        } else if (type == "PAUSE") {
            media->playerState = "PAUSED";
            log("paused at " + seconds(media->position));
        } else if (type == "STOP") {
            // The reason CANCELLED and the chain being Over keep runDue from reporting a finish or
            // starting a countdown.
            media->playerState = "IDLE";
            idleReason = "CANCELLED";
            chain = Chain::Over;
            log("stopped at " + seconds(media->position));
        } else if (type == "SEEK") {
            const auto to = message.find("currentTime");
            if (to != message.end() && to->is_number())
                media->position =
                    std::clamp(to->get<double>(), 0.0, media->duration > 0 ? media->duration : kLongestMedia);
            log("seek to " + seconds(media->position));
            // Back before the cue: the countdown is off, and the cue comes again.
            if (plan.cue && !plan.next.is_null() && media->position < *plan.cue) {
                if (chain == Chain::CountingDown)
                    toApplicationSenders(kChainPlayNamespace, R"({"type":"DISMISSED"})");
                // Holds after a dismissal as well. With the cue at 1300, a seek to 1200 makes it
                // wait again, while a seek to 1310 leaves a running countdown alone.
                chain = Chain::Waiting;
            }
        } else {
            c.enqueue(transportID, sender, kMediaNamespace,
                      dump({{"type", "INVALID_REQUEST"},
                            {"requestId", requestID.value_or(0)},
                            {"reason", "INVALID_COMMAND"}}));
            return;
        }
        // The new state goes to the asking sender, under its request id.
        c.enqueue(transportID, sender, kMediaNamespace, dump(mediaStatus(requestID)));
        // Playing, pausing, stopping and seeking all move the next deadline, so the ticker must
        // work it out anew.
        timing.notify_all();
    }

    // ---- one message ----

    void authenticate(Connection& c, const std::string& sender, const std::string& payload) {
        wire::DeviceAuthMessage challenge;
        // Parsing partially and then asking IsInitialized covers missing required fields as well
        // as garbage. Either one, or a message without a challenge, gets no answer.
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
        // In the WrongNonce mode the altered nonce is both sent and signed, so the signature fits
        // the answer and just the nonce differs from the challenge.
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
                // The untrusted device signs correctly with its own key; what fails is the chain,
                // as its root is not the one in rootFile.
                const tls::Issued& cert = mode == AuthMode::Untrusted ? otherDevice : device;
                auto* response = answer.mutable_response();
                response->set_client_auth_certificate(derOf(cert.certificatePem));
                // The signature covers the nonce followed by this connection's TLS certificate,
                // which ties the device to the channel. WrongSignature leaves the certificate out
                // of the signed data.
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
        // Calls onMessage on each way out of handle. It is declared before the locks below and so
        // destroyed after them, which lets the callback call Receiver methods that take the state
        // lock.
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
            // Recorded before anything is decided, so messages that are later ignored or refused
            // are in the list too.
            recorded.push_back({sender, destination, ns, binary, payload});
            if (silent && ns != kHeartbeat) return;
        }
        // Has to come before the binary test, since authentication is the one exchange handled
        // here with a binary payload.
        if (ns == kAuth) return authenticate(c, sender, payload);
        if (binary) return;
        // What fell due on the clock happened before this message.
        if (ns != kHeartbeat) runDue();
        // Parsing without exceptions: text that is not JSON gives a discarded value and an empty
        // type. Plain words such as "disconnect" pass through here and are compared as payload
        // further down.
        json body = json::parse(payload, nullptr, false);
        const std::string type = body.is_object() ? body.value("type", std::string()) : std::string();

        if (ns == kHeartbeat) {
            std::lock_guard lock(mutex);
            // The answer swaps the two addresses, so a ping sent to the application is answered in
            // the application's name.
            if (type == "PING" && answerHeartbeat)
                c.enqueue(destination, sender, kHeartbeat, R"({"type":"PONG"})");
            return;
        }
        if (ns == kConnection) {
            std::lock_guard lock(mutex);
            if (type == "CONNECT") {
                c.virtualConnections.insert({sender, destination});
                // The application says it is ready on the subtitles namespace once a sender joins it,
                // and a sender joining during the countdown hears how long it has left.
                if (appID && destination == transportID) {
                    c.enqueue(transportID, sender, kSubtitlesNamespace, "ready");
                    // The time left is rounded up and held at 0 or more: with 7.2 seconds to go
                    // the sender is told 8.
                    if (media && chain == Chain::CountingDown)
                        c.enqueue(transportID, sender, kChainPlayNamespace,
                                  dump({{"type", "NEXT_MEDIA_KNOWN"},
                                        {"isChainplay", true},
                                        {"chainplayCountdownValue",
                                         std::llround(std::max(0.0, std::ceil(countdownEnds - now())))},
                                        {"media", {{"customData", {{"item", plan.next}}}}}}));
                }
            } else if (type == "CLOSE") {
                // Forgets this one pair; the application and other senders on the same connection
                // are not affected.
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
                // An unknown application id is refused before anything is stopped, so the running
                // application stays.
                if (std::find(options.applicationIDs.begin(), options.applicationIDs.end(), wanted) ==
                    options.applicationIDs.end()) {
                    c.enqueue(kPlatformID, sender, kReceiverNs,
                              dump({{"type", "LAUNCH_ERROR"},
                                    {"requestId", requestID.value_or(0)},
                                    {"reason", "NOT_FOUND"}}));
                    return;
                }
                // Even a launch of the same id ends the running application first, and its senders
                // get a CLOSE and must join the new transport.
                endApplication();
                appID = wanted;
                ++nextSession;
                // The launch number plus the time in milliseconds, so ids also differ between
                // receivers started at different times.
                sessionID = "session-" + std::to_string(nextSession) + "-" +
                            std::to_string(std::uint64_t(now() * 1000));
                transportID = "web-" + std::to_string(nextSession);
                log("launched application " + wanted);
                c.enqueue(kPlatformID, sender, kReceiverNs, dump(receiverStatus(requestID)));
            } else if (type == "STOP") {
                // Senders joined to the receiver hear of the end with request id 0, and the asking
                // sender then gets a second status under its own id.
                endApplication();
                c.enqueue(kPlatformID, sender, kReceiverNs, dump(receiverStatus(requestID)));
            } else if (type == "SET_VOLUME") {
                const json level = body.is_object() ? body.value("volume", json::object()) : json::object();
                if (level.is_object()) {
                    // Level and mute are taken separately, so a message with just "muted" keeps
                    // the level. A level of 1.4 is held to 1.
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
            // From here on a message must be addressed to the running application; one for an
            // ended transport is dropped without a reply.
            if (!appID || destination != transportID) return;
            currentTransport = transportID;
        }
        if (ns == kMediaNamespace) {
            // Called with no lock held, since load takes the lock itself and fetches in between.
            if (type == "LOAD") return load(c, sender, body);
            if (!type.empty()) mediaCommand(c, sender, type, body);
            return;
        }
        std::lock_guard lock(mutex);
        if (ns == kSubtitlesNamespace) {
            // The payload is kept as plain text, not read as JSON.
            if (media) media->subtitle = payload;
        } else if (ns == kDubbingNamespace) {
            if (media && body.is_object() && body.contains("audioTrack") && body["audioTrack"].is_string())
                media->audioTrack = body["audioTrack"].get<std::string>();
        } else if (ns == kTeardownNamespace) {
            // One sender's "disconnect" ends the application for all senders joined to it.
            if (payload == "disconnect") endApplication();
        } else if (ns == kChainPlayNamespace) {
            // The countdown ends where it is; this title plays on to its end.
            if (type == "DISMISS") {
                if (chain == Chain::CountingDown) log("chain play dismissed by a sender");
                // A dismissal before the cue changes nothing: the chain stays Waiting and the
                // countdown still starts at the cue.
                if (chain != Chain::Waiting) chain = Chain::Over;
                toApplicationSenders(kChainPlayNamespace, R"({"type":"DISMISSED"})");
            }
        }
    }

    // ---- connections ----

    void serve(std::shared_ptr<Connection> c) {
        blockBrokenPipes();
        SSL_set_fd(c->ssl, c->fd);
        // Limits the handshake to waits of ten seconds, so a peer that connects and stays silent
        // cannot hold this thread, and with it stop(), for good.
        timeval timeout{10, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (SSL_accept(c->ssl) != 1) {
            ERR_clear_error();
            // No TLS session exists yet, so the thread just marks itself ready to be joined; the
            // destructor closes the socket.
            c->finished = true;
            return;
        }
        // A zero timeout means no limit: an idle sender may stay connected. The send timeout
        // remains, so a peer that stops reading does not block the thread forever.
        timeval none{0, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        std::string buffer;
        char chunk[16384];
        while (!stopping && !c->drop) {
            std::string out;
            {
                std::lock_guard lock(c->mutex);
                // Taken out under the lock and written after it is released, so enqueue does not
                // have to wait for the network.
                out.swap(c->outbox);
            }
            if (!out.empty() && SSL_write(c->ssl, out.data(), int(out.size())) <= 0) break;
            pollfd fds[2] = {{c->fd, POLLIN, 0}, {c->wake, POLLIN, 0}};
            // Bytes that OpenSSL has already decrypted do not show up in poll, so waiting while
            // some are pending could leave a received message unread. When poll is skipped, both
            // revents stay 0.
            if (SSL_pending(c->ssl) == 0 && ::poll(fds, 2, -1) < 0) break;
            // Reading sets the eventfd back to 0; otherwise each later poll would return at once.
            if (fds[1].revents & POLLIN) {
                uint64_t value;
                (void)!::read(c->wake, &value, sizeof value);
            }
            if (c->drop || stopping) break;
            // Woken without anything to read: go round again and write the outbox.
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && SSL_pending(c->ssl) == 0) continue;
            const int count = SSL_read(c->ssl, chunk, sizeof chunk);
            if (count <= 0) break;
            // TLS reads do not follow message borders. A chunk may hold several messages or part
            // of one, so the rest stays in the buffer for the next read.
            buffer.append(chunk, std::size_t(count));
            bool broken = false;
            while (buffer.size() >= 4) {
                uint32_t length;
                // Copied rather than read through a cast pointer, as the buffer need not be
                // aligned for a 32-bit value.
                std::memcpy(&length, buffer.data(), 4);
                length = ntohl(length);
                if (length > kMaxMessage) {
                    broken = true;
                    break;
                }
                // The message is not complete yet: a body of 300 bytes needs 304 in the buffer.
                if (buffer.size() < 4 + length) break;
                wire::CastMessage message;
                const bool ok =
                    message.ParsePartialFromArray(buffer.data() + 4, int(length)) && message.IsInitialized();
                buffer.erase(0, 4 + length);
                // After a message that cannot be parsed the connection is given up, just as after
                // an oversized one.
                if (!ok) {
                    broken = true;
                    break;
                }
                // Runs on this thread, so messages of one connection are handled in order. Replies
                // are queued and leave at the top of the outer loop, after the remaining messages
                // in the buffer.
                handle(*c, message);
            }
            if (broken) break;
        }
        ERR_clear_error();
        ::shutdown(c->fd, SHUT_RDWR);
        // The socket is shut down but closed only in the destructor, so its number cannot be
        // reused while the connection is still in the list.
        c->finished = true;
    }

    void acceptLoop() {
        while (!stopping) {
            // The eventfd lets stop() interrupt the wait for new connections.
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) break;
            if (stopping) break;
            if (!(fds[0].revents & POLLIN)) continue;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            auto c = std::make_shared<Connection>();
            c->fd = fd;
            // Non-blocking, so neither the writers nor the reading thread can get stuck on it.
            c->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            c->ssl = SSL_new(context);
            c->certificateDer = derOf(tlsCertificate.certificatePem);
            // Held until the thread has been assigned, so whoever goes through the list finds a
            // complete entry.
            std::lock_guard lock(mutex);
            // Finished connections are joined here, so threads never pile up.
            std::erase_if(connections, [](const std::shared_ptr<Connection>& old) {
                // This happens when the next connection arrives; until then finished ones stay in
                // the list, and connectionCount leaves them out.
                if (!old->finished) return false;
                // Joining under the state lock cannot deadlock, because serve takes no lock after
                // setting finished.
                if (old->thread.joinable()) old->thread.join();
                return true;
            });
            connections.push_back(c);
            // The thread owns a share of both the state and the connection, so neither goes away
            // while serve runs.
            c->thread = std::thread([self = shared_from_this(), c] { self->serve(c); });
        }
    }

    // ---- announcing ----

    static void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState, void*) {}

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        // Avahi can report RUNNING again after its daemon restarts; the group already made keeps
        // the service from being added twice. The client parameter is used because this may run
        // before avahi_client_new has returned.
        if (state != AVAHI_CLIENT_S_RUNNING || self->avahiGroup) return;
        self->avahiGroup = avahi_entry_group_new(client, &Impl::groupChanged, nullptr);
        if (!self->avahiGroup) return;
        const std::string id = "id=" + self->options.deviceID, fn = "fn=" + self->options.friendlyName,
                          md = "md=" + self->options.modelName;
        // The port is part of the name, so two receivers with the same friendly name on one host
        // do not collide.
        const std::string name = self->options.friendlyName + " " + std::to_string(self->port);
        if (avahi_entry_group_add_service(self->avahiGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                          AvahiPublishFlags(0), name.c_str(), "_googlecast._tcp", nullptr,
                                          nullptr, self->port, id.c_str(), fn.c_str(), md.c_str(),
                                          nullptr) < 0)
            return;
        for (const auto& app : self->options.applicationIDs) {
            // Lets a sender browse for receivers that offer one application: "ABCD1234" becomes
            // "_ABCD1234._sub._googlecast._tcp".
            const std::string subtype = "_" + app + "._sub._googlecast._tcp";
            avahi_entry_group_add_service_subtype(self->avahiGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                  AvahiPublishFlags(0), name.c_str(), "_googlecast._tcp",
                                                  nullptr, subtype.c_str());
        }
        // Nothing is published before the commit, so the service appears together with its
        // subtypes.
        avahi_entry_group_commit(self->avahiGroup);
    }

    // A failure here is not reported: the receiver goes on without being announced and can still
    // be reached by address.
    void announce() {
        avahiPoll = avahi_threaded_poll_new();
        if (!avahiPoll) return;
        int error = 0;
        avahiClient = avahi_client_new(avahi_threaded_poll_get(avahiPoll), AvahiClientFlags(0),
                                       &Impl::clientChanged, this, &error);
        if (!avahiClient || avahi_threaded_poll_start(avahiPoll) != 0) {
            // The client uses the poll object and so has to be freed before it.
            if (avahiClient) avahi_client_free(avahiClient);
            avahiClient = nullptr;
            avahi_threaded_poll_free(avahiPoll);
            avahiPoll = nullptr;
        }
    }

    void stopAnnouncing() {
        if (!avahiPoll) return;
        // Stops Avahi's thread first, so that no callback runs while the objects are freed. The
        // group is freed before its client, and the client before the poll.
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
// stop() returns at once when the receiver was not started or is already stopped.
Receiver::~Receiver() {
    stop();
}

// Sets everything up in order of need: certificates, root file, TLS context, listener, threads and
// finally the announcement. The first failure returns false with its reason in error, when one was
// given.
bool Receiver::start(std::uint16_t port, const Options& options, std::string* error) {
    std::string why;
    auto failed = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    Impl& d = *impl_;
    // Copied before any thread exists, since the threads read the options without a lock.
    d.options = options;
    char host[256] = {};
    // The buffer is zeroed and its last byte withheld, so the name is terminated even if
    // gethostname cuts it.
    gethostname(host, sizeof host - 1);
    std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    // A comma or colon in the host name would be read as syntax of the names list, so such a name
    // is left out. A host called "den" adds "DNS:den" and "DNS:den.local".
    if (*host && std::string(host).find_first_of(",:") == std::string::npos)
        names += std::string(",DNS:") + host + ",DNS:" + host + ".local";
    // The device certificate is made for an RSA key of this process, while the TLS certificate
    // gets its key from issue.
    if (!tls::makeAuthority("Vantor Cast Test Root", d.root, why) ||
        !tls::issue(d.root, options.deviceID, "DNS:" + options.deviceID, deviceKeyPem(true), d.device, why) ||
        !tls::issue(d.root, "127.0.0.1", names, d.tlsCertificate, why))
        return failed(why);
    // Local on purpose: the certificate of this root is not kept, and just the device it signed is
    // used, by the Untrusted mode.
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
    // The context holds its own references to the certificate and the key, so these can go whether
    // or not it worked.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!usable) return failed("cannot set up TLS");

    d.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Lets a restarted receiver bind its fixed port while connections of the last run are still in
    // TIME_WAIT.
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
    // With port 0 the system picks a free port, and this is how the real number is learned.
    socklen_t length = sizeof address;
    getsockname(d.listener, reinterpret_cast<sockaddr*>(&address), &length);
    d.port = ntohs(address.sin_port);
    d.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d.acceptor = std::thread([impl = impl_] { impl->acceptLoop(); });
    // With a given clock there is no ticker, and timed events happen when a message arrives or
    // runDue() is called.
    if (!options.clock) d.ticker = std::thread([impl = impl_] { impl->tick(); });
    // Comes last, because it publishes the port learned above and senders may connect as soon as
    // they see it.
    if (announced) d.announce();
    return true;
}

// Ends the threads in a fixed order: Avahi, ticker, acceptor, connections. It waits for each of
// them, so a fetch in progress delays it.
void Receiver::stop() {
    Impl& d = *impl_;
    // The listener number also serves as the mark of a running receiver, which makes a second call
    // do nothing.
    if (d.listener < 0) return;
    d.stopAnnouncing();
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.timing.notify_all();
    if (d.ticker.joinable()) d.ticker.join();
    const uint64_t one = 1;
    (void)!::write(d.wake, &one, sizeof one);
    // Joined before the list is taken, so no connection can be added after it.
    if (d.acceptor.joinable()) d.acceptor.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(d.mutex);
        // Taken out under the lock but joined without it, because a connection thread may still
        // need the lock to finish its message.
        connections.swap(d.connections);
    }
    for (auto& c : connections) {
        // Set before the write to wake, so the thread sees it when it wakes.
        c->drop = true;
        (void)!::write(c->wake, &one, sizeof one);
        if (c->thread.joinable()) c->thread.join();
    }
    ::close(d.listener);
    ::close(d.wake);
    d.listener = -1;
    // SSL objects hold their own references to the context, so a connection still owned elsewhere
    // is not harmed.
    if (d.context) SSL_CTX_free(d.context);
    d.context = nullptr;
}

std::uint16_t Receiver::port() const {
    return impl_->port;
}
// The loopback address holds for an announced receiver too, since that one listens on all IPv4
// addresses.
std::string Receiver::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}
// The file is written by start; before that the path is empty.
std::filesystem::path Receiver::trustRootFile() const {
    return impl_->rootFile;
}
const Options& Receiver::options() const {
    return impl_->options;
}

void Receiver::setAuthMode(AuthMode mode) {
    // authenticate reads the mode once per challenge, so a change applies from the next challenge
    // on.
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

// Connections stay open and heartbeats go on, so to a sender the receiver looks alive but does not
// answer.
void Receiver::setSilent(bool silent) {
    std::lock_guard lock(impl_->mutex);
    impl_->silent = silent;
}

// Asks the connection threads to end and returns without waiting for them. The listener stays
// open, so senders can connect again.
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

// The text goes out as it is, with no check that it is JSON.
void Receiver::sendToSenders(const std::string& protocolNamespace, const std::string& text) {
    std::lock_guard lock(impl_->mutex);
    impl_->toApplicationSenders(protocolNamespace, text);
}

// May block for a network fetch when a countdown has ended, and must not be called with the state
// lock held.
void Receiver::runDue() {
    impl_->runDue();
}

// Puts the media at its end as if the clock had reached it. With an unknown duration the position
// becomes 0.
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

// Returns a copy, so the caller can go through it while new messages arrive.
std::vector<ReceivedMessage> Receiver::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

// A plain substring search over the payloads of all namespaces, binary ones included.
bool Receiver::receivedContains(std::string_view text) const {
    std::lock_guard lock(impl_->mutex);
    return std::any_of(impl_->recorded.begin(), impl_->recorded.end(),
                       [&](const ReceivedMessage& m) { return m.payload.find(text) != std::string::npos; });
}

// An empty type counts each message of the namespace. With a type given, payloads that are not
// JSON objects, such as subtitle texts, do not count.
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
    // Brings the position up to date first, or the caller would get the one from the last event.
    impl_->advanceMedia();
    return impl_->media;
}

std::optional<std::string> Receiver::sessionID() const {
    std::lock_guard lock(impl_->mutex);
    // The id text outlives its application, so it is appID that decides whether there is a
    // session.
    if (!impl_->appID) return std::nullopt;
    return impl_->sessionID;
}

std::size_t Receiver::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return std::count_if(impl_->connections.begin(), impl_->connections.end(),
                         [](const auto& c) { return !c->finished; });
}

// A decimal port and nothing else: "8443" gives 8443, while "", "-1", "80x" and "65536" give none.
// "0" is accepted here, and splitHttps refuses it on its own.
std::optional<std::uint16_t> portFromText(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::in_range<std::uint16_t>(value)) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace vantor::receiver

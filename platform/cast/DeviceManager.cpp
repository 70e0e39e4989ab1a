/*
 * Runs a sender's connection to one cast receiver, from TLS and device authentication to a joined
 * or launched application. Public calls change the state and send frames through a shared engine;
 * frames come back through received(), which routes them by namespace to authentication,
 * heartbeat, receiver status or the channels. An application can be requested only after
 * authentication, and the receiver's status is fetched before a launch is sent. Each teardown
 * raises a generation number, so engine events and timeouts of an earlier connection are dropped.
 * Failures reset the state before the delegate hears of them.
 */
#include "cast/DeviceManager.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "cast/Channel.h"
#include "cast/detail/Engine.h"
#include "cast/detail/Messages.h"
#include "cast/detail/Wire.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace cast {

namespace {

using json = nlohmann::json;

// Compact JSON. Invalid UTF-8 in a string is replaced instead of making nlohmann throw, so an odd
// application ID or package name cannot end the call in an exception.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

fnd::ErrorPtr castError(int code, const std::string& text) {
    return fnd::Error::make(kErrorDomain, code, text);
}

// An unset variable, an empty one and an unreadable file all give an empty string, which connect()
// turns into an authentication failure.
std::string readTrustRoots() {
    const char* path = std::getenv("VANTOR_CAST_TRUST_ROOTS");
    if (!path || !*path) return {};
    return fnd::files::readFile(path).value_or(std::string());
}

}  // namespace

// The connection's state and protocol steps. It is created with its DeviceManager and works
// directly on that object's private state through `self`.
struct DeviceManager::Impl {
    enum class AppRequestKind { Launch, Join };
    // The one launch or join in progress. A launch takes two rounds, GET_STATUS and then LAUNCH if
    // needed; requestID holds the ID of the round now awaiting its answer.
    struct AppRequest {
        AppRequestKind kind;
        long long requestID;
        std::string applicationID;
        std::string sessionID;
        // Launch even if the application is already running.
        bool relaunch = false;
        // Tells the answer to GET_STATUS (false) from the answer to LAUNCH (true).
        bool launchSent = false;
    };

    DeviceManager& self;
    std::shared_ptr<detail::Engine> engine;
    // The engine's handle of the open connection; 0 means there is none.
    std::uint64_t connection = 0;
    // Raised by each tearDown(). Delayed work keeps the value it started with and does nothing if
    // the two differ.
    unsigned generation = 0;
    bool authenticated = false;
    // The challenge sent on this connection and the certificate its TLS peer presented; the
    // authentication response is verified against both.
    std::string nonce;
    std::string peerCertificate;
    std::string trustRoots;
    // Clock time of the last frame received, whatever it held; beat() measures the silence from
    // here.
    double lastReceived = 0;
    std::size_t messagesReceived = 0;
    std::shared_ptr<fnd::Timer> connectTimer;
    std::shared_ptr<fnd::Timer> heartbeat;
    std::optional<AppRequest> appRequest;
    std::shared_ptr<fnd::Timer> appTimer;

    explicit Impl(DeviceManager& owner) : self(owner) {}

    std::weak_ptr<DeviceManager> weak() { return self.weak_from_this(); }

    // Calls the delegate at once, if it still exists. The delegate may release the manager or
    // start a new connection from inside the call, so callers finish their own state changes
    // first.
    template <class F>
    void tell(F&& f) {
        // Keeps the manager alive should the delegate drop the last reference to it.
        auto protector = self.shared_from_this();
        if (auto delegate = self.delegate_.lock()) f(*delegate, self);
    }

    // Runs `f` on a later turn of the main loop, unless this connection has ended by then.
    template <class F>
    void later(F f) {
        // The generation is read now, not when the work runs, so a caller that also tears down
        // must do that first or its own work is dropped.
        fnd::dispatchMain([weak = weak(), gen = generation, f = std::move(f)] {
            auto manager = weak.lock();
            if (manager && manager->impl_->generation == gen) f(*manager);
        });
    }

    void send(const std::string& destination, const char* ns, const std::string& payload,
              bool binary = false) {
        // Without a connection the message is dropped silently; callers that report success check
        // the state themselves.
        if (!connection) return;
        engine->send(connection, detail::Frame{detail::kSenderID, destination, ns, binary, payload});
    }

    // Brings the channels to the given state and notifies just those that change, so repeating a
    // call has no effect.
    void setChannelsConnected(bool connected) {
        // A copy, because didConnect() and didDisconnect() may add or remove channels during the
        // loop.
        auto channels = self.channels_;
        for (auto& channel : channels) {
            if (channel->connected_ == connected) continue;
            channel->connected_ = connected;
            if (connected)
                channel->didConnect();
            else
                channel->didDisconnect();
        }
    }

    // Ends the connection without telling anybody; later events of it are dropped.
    void tearDown() {
        // Raised before the close, so that anything the engine still reports for this connection
        // is already out of date.
        ++generation;
        if (connection) engine->close(connection);
        connection = 0;
        authenticated = false;
        volumeReported = false;
        nonce.clear();
        peerCertificate.clear();
        connectTimer.reset();
        heartbeat.reset();
        appTimer.reset();
        appRequest.reset();
        // Remembered because the channels are told last, once both states read Disconnected; a
        // channel that tries to send from didDisconnect() is then refused.
        const bool hadApplication = self.applicationState_ != ConnectionState::Disconnected;
        self.applicationState_ = ConnectionState::Disconnected;
        self.connectionState_ = ConnectionState::Disconnected;
        if (hadApplication) setChannelsConnected(false);
    }

    // For a connection that never reached Connected. The teardown comes before the delegate call,
    // so the delegate can call connect() again from there.
    void failToConnect(const fnd::ErrorPtr& error) {
        VLOG_WARNING("Cast: connection to ", self.device_.friendlyName,
                     " failed: ", error->localizedDescription());
        tearDown();
        tell([&](DeviceManagerDelegate& d, DeviceManager& m) { d.deviceManagerDidFailToConnect(m, error); });
    }

    // Counterpart of failToConnect() for a connection that had been established; the delegate gets
    // a disconnect with an error.
    void lose(const fnd::ErrorPtr& error) {
        VLOG_WARNING("Cast: lost ", self.device_.friendlyName, ": ", error->localizedDescription());
        tearDown();
        tell([&](DeviceManagerDelegate& d, DeviceManager& m) { d.deviceManagerDidDisconnect(m, error); });
    }

    void connect() {
        // An existing connection is ended first. Its channels are told, the delegate is not.
        tearDown();
        self.connectionState_ = ConnectionState::Connecting;
        // Read afresh for each attempt, so a changed file or variable takes effect on the next
        // connect().
        trustRoots = readTrustRoots();
        if (trustRoots.empty()) {
            // Deferred so that the delegate hears of the failure after connect() has returned, as
            // with a network failure; the state stays Connecting until then.
            later([](DeviceManager& m) {
                m.impl_->failToConnect(
                    castError(kErrorDeviceAuthentication,
                              "No cast trust roots are configured (VANTOR_CAST_TRUST_ROOTS)."));
            });
            return;
        }
        if (!engine) engine = detail::Engine::shared();
        // One timeout covers both TLS and device authentication; authenticate() cancels it.
        connectTimer =
            fnd::Timer::scheduled(kRequestTimeout, false, [weak = weak(), gen = generation](fnd::Timer&) {
                auto m = weak.lock();
                if (m && m->impl_->generation == gen)
                    m->impl_->failToConnect(castError(kErrorTimeout, "The receiver did not answer in time."));
            });
        const unsigned gen = generation;
        // Gives the manager only while it exists and this connection is the current one. Holding
        // it weakly keeps the engine's callbacks from prolonging its life.
        auto guard = [weak = weak(), gen]() -> std::shared_ptr<DeviceManager> {
            auto m = weak.lock();
            return m && m->impl_->generation == gen ? m : nullptr;
        };
        detail::ConnectionEvents events;
        events.opened = [guard](std::string der) {
            if (auto m = guard()) m->impl_->opened(std::move(der));
        };
        events.received = [guard](detail::Frame frame) {
            if (auto m = guard()) m->impl_->received(frame);
        };
        events.closed = [guard](std::string why) {
            if (auto m = guard()) m->impl_->closed(why);
        };
        // The certificate must carry certificateName; the host stands in when that is empty. The
        // trust roots used for TLS here are used again for the device certificate.
        detail::Endpoint endpoint{
            self.device_.host, self.device_.port,
            self.device_.certificateName.empty() ? self.device_.host : self.device_.certificateName,
            trustRoots};
        connection = engine->open(std::move(endpoint), std::move(events));
    }

    // TLS is up and its certificate verified: the receiver must now prove it is a trusted device
    // before anything else is sent.
    void opened(std::string der) {
        // Kept because the response must be signed over this connection's certificate, which ties
        // the proof to this peer rather than to another connection.
        peerCertificate = std::move(der);
        nonce = detail::randomBytes(16);
        if (nonce.empty())
            return failToConnect(castError(kErrorNetwork, "No random bytes for the challenge."));
        send(detail::kReceiverID, detail::kAuthNamespace, detail::makeAuthChallenge(nonce), true);
    }

    // The engine reports the end of the connection. During Connecting, authentication included, it
    // is a failure to connect; afterwards it is a loss.
    void closed(const std::string& why) {
        if (self.connectionState_ == ConnectionState::Connecting)
            failToConnect(castError(kErrorNetwork, why));
        else
            lose(castError(kErrorNetwork, why));
    }

    // Checks the challenge's answer, where an empty reason means success, then opens the
    // receiver's virtual connection and starts the heartbeat.
    void authenticate(const detail::Frame& frame) {
        const std::string why = detail::verifyAuthResponse(frame.payload, nonce, peerCertificate, trustRoots);
        if (!why.empty())
            return failToConnect(
                castError(kErrorDeviceAuthentication, "The receiver failed device authentication: " + why));
        authenticated = true;
        connectTimer.reset();
        // Set before requestDeviceStatus() below, which refuses to send in any other state.
        self.connectionState_ = ConnectionState::Connected;
        send(detail::kReceiverID, detail::kConnectionNamespace,
             dump({{"type", "CONNECT"}, {"origin", json::object()}, {"userAgent", self.clientPackageName_}}));
        lastReceived = fnd::currentClock().now();
        heartbeat = fnd::Timer::scheduled(kHeartbeatInterval, true, [weak = weak()](fnd::Timer&) {
            if (auto m = weak.lock()) m->impl_->beat();
        });
        self.requestDeviceStatus();
        tell([](DeviceManagerDelegate& d, DeviceManager& m) { d.deviceManagerDidConnect(m); });
    }

    // Runs once per heartbeat interval. After a last message at time 0, the beat at one interval
    // sends a PING and the beat at two intervals, with still nothing received, gives the
    // connection up. The 1e-6 absorbs rounding that would otherwise put the loss off by a whole
    // interval.
    void beat() {
        if (fnd::currentClock().now() - lastReceived >= 2 * kHeartbeatInterval - 1e-6)
            return lose(castError(kErrorTimeout, "The receiver stopped answering."));
        send(detail::kReceiverID, detail::kHeartbeatNamespace, R"({"type":"PING"})");
    }

    // Entry point for incoming frames. The order of the checks matters: until authentication
    // succeeds, nothing but a binary authentication frame from the receiver itself is acted on.
    void received(const detail::Frame& frame) {
        // Counted before any filtering, so a frame that is ignored below still shows the receiver
        // is alive.
        lastReceived = fnd::currentClock().now();
        ++messagesReceived;
        // "*" addresses every sender.
        if (frame.destination != detail::kSenderID && frame.destination != "*") return;
        if (!authenticated) {
            if (frame.protocolNamespace == detail::kAuthNamespace && frame.binary &&
                frame.source == detail::kReceiverID)
                authenticate(frame);
            return;
        }
        // Past authentication all the handled namespaces are text, so a repeated authentication
        // response is ignored too.
        if (frame.binary) return;
        const std::string& ns = frame.protocolNamespace;
        if (ns == detail::kHeartbeatNamespace) {
            if (detail::messageType(frame.payload) == "PING")
                send(frame.source, detail::kHeartbeatNamespace, R"({"type":"PONG"})");
            return;
        }
        if (ns == detail::kConnectionNamespace) {
            if (detail::messageType(frame.payload) != "CLOSE") return;
            // A CLOSE from the receiver ends the whole connection; one from the application's
            // transport ends just the application, without an error.
            if (frame.source == detail::kReceiverID)
                return lose(castError(kErrorNetwork, "The receiver closed the connection."));
            if (self.applicationState_ == ConnectionState::Connected &&
                frame.source == self.application_.transportID)
                applicationEnded(nullptr);
            return;
        }
        if (ns == detail::kReceiverNamespace) {
            if (frame.source == detail::kReceiverID) receiverMessage(frame.payload);
            return;
        }
        // What remains belongs to channels, and is accepted only from the application now
        // connected; late messages of one already left are dropped.
        if (self.applicationState_ != ConnectionState::Connected ||
            frame.source != self.application_.transportID)
            return;
        // A copy, as a channel may change the list while handling its text. One removed meanwhile
        // is no longer connected and is skipped.
        auto channels = self.channels_;
        for (auto& channel : channels)
            if (channel->protocolNamespace() == ns && channel->isConnected())
                channel->didReceiveTextMessage(frame.payload);
    }

    // The application went away while the receiver stays connected. A null error means it closed
    // the connection itself.
    void applicationEnded(const fnd::ErrorPtr& error) {
        self.applicationState_ = ConnectionState::Disconnected;
        setChannelsConnected(false);
        tell([&](DeviceManagerDelegate& d, DeviceManager& m) {
            d.deviceManagerDidDisconnectFromApplication(m, error);
        });
    }

    // Whether this connection has told the delegate a volume yet; tearDown() clears it.
    bool volumeReported = false;

    void receiverMessage(const std::string& payload) {
        auto message = detail::parseReceiverMessage(payload);
        if (!message) return;
        if (message->type == "RECEIVER_STATUS") {
            // A status may lack the level or the mute flag; the last known value then stands, so
            // the gap does not count as a change.
            const float level = message->volumeLevel ? float(*message->volumeLevel) : self.volume_;
            const bool muted = message->muted.value_or(self.muted_);
            // The first report is always told: the delegate knows no level before it.
            if (!volumeReported || level != self.volume_ || muted != self.muted_) {
                volumeReported = true;
                self.volume_ = level;
                self.muted_ = muted;
                tell([&](DeviceManagerDelegate& d, DeviceManager& m) {
                    d.deviceManagerVolumeDidChange(m, level, muted);
                });
            }
            // Matched by ID, since other status messages can arrive while a launch or join is
            // waiting.
            if (appRequest && message->requestID == appRequest->requestID) return answerAppRequest(*message);
            if (self.applicationState_ == ConnectionState::Connected) {
                // Compared by session rather than application ID: the same application restarted
                // is a new session, and ours has ended.
                const bool running =
                    std::any_of(message->applications.begin(), message->applications.end(),
                                [&](const auto& a) { return a.sessionID == self.application_.sessionID; });
                if (!running)
                    applicationEnded(
                        castError(kErrorApplicationNotRunning, "The application stopped on the receiver."));
            }
            return;
        }
        if (appRequest && message->requestID == appRequest->requestID &&
            (message->type == "LAUNCH_ERROR" || message->type == "INVALID_REQUEST"))
            failAppRequest(
                castError(message->type == "LAUNCH_ERROR" ? kErrorLaunchFailed : kErrorInvalidRequest,
                          "The receiver could not launch the application."));
    }

    // Handles the status that answers the current round. For example, a launch sends GET_STATUS as
    // request 7; if the application is missing from the answer, LAUNCH goes out as request 8, and
    // the answer to 8 must list it.
    void answerAppRequest(const detail::ReceiverMessage& status) {
        AppRequest& request = *appRequest;
        auto find = [&](auto predicate) -> const detail::ReceiverApplication* {
            auto it = std::find_if(status.applications.begin(), status.applications.end(), predicate);
            return it == status.applications.end() ? nullptr : &*it;
        };
        if (request.kind == AppRequestKind::Join) {
            // Both IDs must match: a join resumes one particular session and never starts a new
            // one.
            const auto* app = find([&](const auto& a) {
                return a.appID == request.applicationID && a.sessionID == request.sessionID;
            });
            if (!app)
                return failAppRequest(castError(kErrorApplicationNotRunning,
                                                "The session is no longer running on the receiver."));
            return connectApplication(*app, false);
        }
        const auto* app = find([&](const auto& a) { return a.appID == request.applicationID; });
        if (!request.launchSent) {
            // Already running and no relaunch asked for: connect to the running session and report
            // it as not launched.
            if (app && !request.relaunch) return connectApplication(*app, false);
            request.launchSent = true;
            // A new ID, so a late duplicate of the first answer is not taken for the answer to
            // LAUNCH. The timer keeps running, so both rounds share one timeout.
            request.requestID = self.nextRequestID();
            send(detail::kReceiverID, detail::kReceiverNamespace,
                 dump({{"type", "LAUNCH"},
                       {"requestId", request.requestID},
                       {"appId", request.applicationID}}));
            return;
        }
        if (!app)
            return failAppRequest(
                castError(kErrorLaunchFailed, "The receiver did not start the application."));
        connectApplication(*app, true);
    }

    // Ends the request but not the connection. It is cleared before the delegate is told, so the
    // delegate can launch or join again from the callback.
    void failAppRequest(const fnd::ErrorPtr& error) {
        appRequest.reset();
        appTimer.reset();
        self.applicationState_ = ConnectionState::Disconnected;
        tell([&](DeviceManagerDelegate& d, DeviceManager& m) {
            d.deviceManagerDidFailToConnectToApplication(m, error);
        });
    }

    void connectApplication(const detail::ReceiverApplication& app, bool launched) {
        appRequest.reset();
        appTimer.reset();
        self.application_ =
            ApplicationMetadata{app.appID, app.displayName, app.sessionID, app.transportID, app.namespaces};
        // The application's transport needs its own CONNECT. It goes out before the channels are
        // marked connected, because a channel may send from didConnect().
        send(app.transportID, detail::kConnectionNamespace,
             dump({{"type", "CONNECT"}, {"origin", json::object()}, {"userAgent", self.clientPackageName_}}));
        self.applicationState_ = ConnectionState::Connected;
        setChannelsConnected(true);
        // A copy, so both delegate calls get the same values even if the first one changes the
        // application.
        const ApplicationMetadata metadata = self.application_;
        tell([&](DeviceManagerDelegate& d, DeviceManager& m) {
            d.deviceManagerDidReceiveApplicationMetadata(m, metadata);
            d.deviceManagerDidConnectToCastApplication(m, metadata, metadata.sessionID, launched);
        });
    }

    // Common start of launch and join; false when the receiver is not connected. A request still
    // waiting is replaced, and its answer no longer matches.
    bool startAppRequest(AppRequest request) {
        if (self.connectionState_ != ConnectionState::Connected) return false;
        if (self.applicationState_ == ConnectionState::Connected) {
            // Leaves the current application first. Its channels are told, but the delegate gets
            // no disconnect for it.
            send(self.application_.transportID, detail::kConnectionNamespace, R"({"type":"CLOSE"})");
            setChannelsConnected(false);
        }
        self.applicationState_ = ConnectionState::Connecting;
        request.requestID = self.nextRequestID();
        appRequest = request;
        send(detail::kReceiverID, detail::kReceiverNamespace,
             dump({{"type", "GET_STATUS"}, {"requestId", request.requestID}}));
        appTimer =
            fnd::Timer::scheduled(kRequestTimeout, false, [weak = weak(), gen = generation](fnd::Timer&) {
                auto m = weak.lock();
                if (m && m->impl_->generation == gen && m->impl_->appRequest)
                    m->impl_->failAppRequest(
                        castError(kErrorTimeout, "The receiver did not start the application in time."));
            });
        return true;
    }
};

// The manager must be owned by a shared_ptr: its timers, engine events and channels hold it
// through weak_from_this().
std::shared_ptr<DeviceManager> DeviceManager::create(Device device, std::string clientPackageName) {
    return std::shared_ptr<DeviceManager>(new DeviceManager(std::move(device), std::move(clientPackageName)));
}

DeviceManager::DeviceManager(Device device, std::string clientPackageName)
    : device_(std::move(device)),
      clientPackageName_(std::move(clientPackageName)),
      impl_(std::make_unique<Impl>(*this)) {}

DeviceManager::~DeviceManager() {
    // Nobody is told. Pending callbacks find their weak pointer expired.
    if (impl_->connection) impl_->engine->close(impl_->connection);
}

void DeviceManager::connect() {
    impl_->connect();
}

// Ends the connection on request, also while it is still being set up; does nothing when already
// disconnected.
void DeviceManager::disconnect() {
    if (connectionState_ == ConnectionState::Disconnected) return;
    // The CLOSE messages go from the inside out, application before receiver, and before
    // tearDown(), after which send() drops everything.
    if (applicationState_ == ConnectionState::Connected)
        impl_->send(application_.transportID, detail::kConnectionNamespace, R"({"type":"CLOSE"})");
    if (impl_->authenticated)
        impl_->send(detail::kReceiverID, detail::kConnectionNamespace, R"({"type":"CLOSE"})");
    impl_->tearDown();
    // Queued after tearDown() so that it carries the new generation. The null error marks a
    // disconnect that was asked for; a connect() before it runs cancels it.
    impl_->later([](DeviceManager& m) {
        m.impl_->tell([](DeviceManagerDelegate& d, DeviceManager& manager) {
            d.deviceManagerDidDisconnect(manager, nullptr);
        });
    });
}

bool DeviceManager::launchApplication(const std::string& applicationID, bool relaunchIfRunning) {
    // The zero is a placeholder: startAppRequest() assigns the request ID.
    return impl_->startAppRequest(
        {Impl::AppRequestKind::Launch, 0, applicationID, {}, relaunchIfRunning, false});
}

bool DeviceManager::joinApplication(const std::string& applicationID, const std::string& sessionID) {
    return impl_->startAppRequest({Impl::AppRequestKind::Join, 0, applicationID, sessionID, false, false});
}

// Leaves the application running on the receiver and ends just this sender's connection to it. The
// channels are told at once, the delegate on a later turn.
bool DeviceManager::leaveApplication() {
    if (applicationState_ != ConnectionState::Connected) return false;
    impl_->send(application_.transportID, detail::kConnectionNamespace, R"({"type":"CLOSE"})");
    applicationState_ = ConnectionState::Disconnected;
    impl_->setChannelsConnected(false);
    impl_->later([](DeviceManager& m) {
        m.impl_->tell([](DeviceManagerDelegate& d, DeviceManager& manager) {
            d.deviceManagerDidDisconnectFromApplication(manager, nullptr);
        });
    });
    return true;
}

// Sends STOP and then leaves without waiting for an answer. The delegate therefore sees an
// ordinary leave with a null error, since the later status finds no application connected.
bool DeviceManager::stopApplication() {
    if (applicationState_ != ConnectionState::Connected) return false;
    impl_->send(
        detail::kReceiverID, detail::kReceiverNamespace,
        dump({{"type", "STOP"}, {"requestId", nextRequestID()}, {"sessionId", application_.sessionID}}));
    return leaveApplication();
}

long long DeviceManager::setVolume(float level) {
    if (connectionState_ != ConnectionState::Connected) return kInvalidRequestID;
    const long long id = nextRequestID();
    impl_->send(detail::kReceiverID, detail::kReceiverNamespace,
                dump({{"type", "SET_VOLUME"},
                      {"requestId", id},
                      {"volume", {{"level", std::clamp(level, 0.0f, 1.0f)}}}}));
    return id;
}

// Sends the mute flag alone, so the request leaves the level out. As with setVolume(), the stored
// value waits for the receiver's status.
long long DeviceManager::setMuted(bool muted) {
    if (connectionState_ != ConnectionState::Connected) return kInvalidRequestID;
    const long long id = nextRequestID();
    impl_->send(detail::kReceiverID, detail::kReceiverNamespace,
                dump({{"type", "SET_VOLUME"}, {"requestId", id}, {"volume", {{"muted", muted}}}}));
    return id;
}

long long DeviceManager::requestDeviceStatus() {
    if (connectionState_ != ConnectionState::Connected) return kInvalidRequestID;
    const long long id = nextRequestID();
    impl_->send(detail::kReceiverID, detail::kReceiverNamespace,
                dump({{"type", "GET_STATUS"}, {"requestId", id}}));
    return id;
}

std::size_t DeviceManager::messagesReceived() const {
    return impl_->messagesReceived;
}

// Ignores null and a channel already in the list. With an application connected, didConnect() runs
// before this returns.
void DeviceManager::addChannel(const std::shared_ptr<Channel>& channel) {
    if (!channel || std::find(channels_.begin(), channels_.end(), channel) != channels_.end()) return;
    channels_.push_back(channel);
    channel->manager_ = weak_from_this();
    if (applicationState_ == ConnectionState::Connected) {
        channel->connected_ = true;
        channel->didConnect();
    }
}

void DeviceManager::removeChannel(const std::shared_ptr<Channel>& channel) {
    auto it = std::find(channels_.begin(), channels_.end(), channel);
    if (it == channels_.end()) return;
    channels_.erase(it);
    // Detached before didDisconnect(), so a send from that callback returns false.
    channel->manager_.reset();
    if (channel->connected_) {
        channel->connected_ = false;
        channel->didDisconnect();
    }
}

bool DeviceManager::sendToApplication(const std::string& protocolNamespace, const std::string& text) {
    // Refuses text that would leave less than 1024 bytes under the message limit. True means the
    // text was handed to the connection, not that it arrived.
    if (applicationState_ != ConnectionState::Connected || text.size() > detail::kMaxMessageSize - 1024)
        return false;
    impl_->send(application_.transportID, protocolNamespace.c_str(), text);
    return true;
}

}  // namespace cast

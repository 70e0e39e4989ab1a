#pragma once
// A private D-Bus session bus for the media-session tests, and a client of it:
//
//   vtest::PrivateSessionBus bus;              // starts `dbus-daemon --session`, stops it at the end
//   auto session = media::MediaSession::connect(media::MediaSession::kDefaultBusName, bus.address());
//   vtest::MprisClient client(bus.address());
//   auto error = client.call(loop, [](sdbus::IProxy& p) { p.callMethod("PlayPause").onInterface(...); });
//
// Calls whose answer the main thread gives run on a thread of their own while the test's loop turns.

#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"

namespace vtest {

class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        char line[512];
        if (std::fgets(line, sizeof line, out)) address_ = trimmed(line);
        if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(trimmed(line).c_str());
        ::pclose(out);
    }
    ~PrivateSessionBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return pid_ > 0 && !address_.empty(); }
    const std::string& address() const { return address_; }

  private:
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    std::string address_;
    int pid_ = 0;
};

class MprisClient {
  public:
    static constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
    using Metadata = std::map<std::string, sdbus::Variant>;

    explicit MprisClient(const std::string& address,
                         const std::string& name = "org.mpris.MediaPlayer2.vantor")
        : connection_(sdbus::createSessionBusConnectionWithAddress(address)),
          proxy_(sdbus::createProxy(*connection_, name, "/org/mpris/MediaPlayer2")) {}

    template <class T>
    T property(const std::string& name, const std::string& interface = kPlayer) {
        return proxy_->getProperty(name).onInterface(interface).get<T>();
    }
    Metadata metadata() { return property<Metadata>("Metadata"); }

    // Runs `work` against the proxy on a thread of its own while `loop` turns; answers the D-Bus error
    // name, empty on success, "timeout" when no answer came within 10 s.
    std::string call(fnd::RunLoop& loop, const std::function<void(sdbus::IProxy&)>& work) {
        std::atomic<bool> done = false;
        std::string error;
        std::thread caller([&] {
            try {
                work(*proxy_);
            } catch (const sdbus::Error& e) {
                error = e.getName();
            }
            done = true;
            fnd::dispatchMain([] {});  // wakes the loop to look again
        });
        const bool answered = loop.runUntil([&] { return done.load(); }, 10);
        caller.join();
        return answered ? error : "timeout";
    }
    std::string callMethod(fnd::RunLoop& loop, const std::string& method) {
        return call(loop, [&](sdbus::IProxy& p) { p.callMethod(method).onInterface(kPlayer); });
    }

  private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// Hears the player's "Seeked" signals on a connection of its own (its thread runs the handler), and
// wakes the main loop for each, so a test waits for them with `loop.runUntil`.
class SeekedListener {
  public:
    explicit SeekedListener(const std::string& address,
                            const std::string& name = "org.mpris.MediaPlayer2.vantor")
        : proxy_(sdbus::createProxy(sdbus::createSessionBusConnectionWithAddress(address), name,
                                    "/org/mpris/MediaPlayer2")) {
        // capture: synchronous — the proxy, and with it its thread, goes before the rest of the listener.
        proxy_->uponSignal("Seeked").onInterface(MprisClient::kPlayer).call([this](std::int64_t position) {
            {
                std::lock_guard lock(mutex_);
                heard_.push_back(position);
            }
            fnd::dispatchMain([] {});
        });
        proxy_->finishRegistration();
    }
    // The positions signalled so far, in microseconds, oldest first.
    std::vector<std::int64_t> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> heard_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// Hears the player's PropertiesChanged signals on a connection of its own, as SeekedListener does: each
// changed property as "Name=value" for a boolean or a string, its bare name for any other type, and the
// names of those said to have changed without a value.
class PropertiesChangedListener {
  public:
    explicit PropertiesChangedListener(const std::string& address,
                                       const std::string& name = "org.mpris.MediaPlayer2.vantor")
        : proxy_(sdbus::createProxy(sdbus::createSessionBusConnectionWithAddress(address), name,
                                    "/org/mpris/MediaPlayer2")) {
        // capture: synchronous — the proxy, and with it its thread, goes before the rest of the listener.
        proxy_->uponSignal("PropertiesChanged")
            .onInterface("org.freedesktop.DBus.Properties")
            .call([this](const std::string& interface, const std::map<std::string, sdbus::Variant>& changed,
                         const std::vector<std::string>& invalidated) {
                if (interface != MprisClient::kPlayer) return;
                {
                    std::lock_guard lock(mutex_);
                    for (const auto& [property, value] : changed)
                        heard_.push_back(described(property, value));
                    invalidated_.insert(invalidated_.end(), invalidated.begin(), invalidated.end());
                }
                fnd::dispatchMain([] {});
            });
        proxy_->finishRegistration();
    }
    // Every change heard so far, oldest first.
    std::vector<std::string> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    // The properties said to have changed without their values, oldest first.
    std::vector<std::string> invalidated() const {
        std::lock_guard lock(mutex_);
        return invalidated_;
    }
    // The last change heard of `property` ("Name=value"), if any.
    std::optional<std::string> last(const std::string& property) const {
        std::lock_guard lock(mutex_);
        for (auto it = heard_.rbegin(); it != heard_.rend(); ++it)
            if (it->rfind(property + "=", 0) == 0) return *it;
        return std::nullopt;
    }

  private:
    static std::string described(const std::string& property, const sdbus::Variant& value) {
        const std::string type = value.peekValueType();
        if (type == "b") return property + "=" + (value.get<bool>() ? "true" : "false");
        if (type == "s") return property + "=" + value.get<std::string>();
        return property;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> heard_;
    std::vector<std::string> invalidated_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

}  // namespace vtest

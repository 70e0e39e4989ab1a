/*
 * Finds cast receivers and tells listeners when one appears or goes away. startScan takes its
 * devices either from a configured list or from a DNS-SD browser that runs on Avahi's own thread,
 * and both sources hand their results to reportOnline and reportOffline through fnd::dispatchMain.
 * Those two keep the device table and notify the listeners, so table and listeners are not touched
 * from the Avahi thread. A generation number, raised by startScan and stopScan, marks which scan a
 * queued result belongs to; results of an earlier scan are dropped on arrival.
 */
#include "cast/DeviceScanner.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"

namespace cast {

// Browses DNS-SD on Avahi's own thread; what it finds reaches the scanner on the main thread.
struct DeviceScanner::Browser {
    std::weak_ptr<DeviceScanner> scanner;
    unsigned generation = 0;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // A removal event carries the service name but no TXT record, so the id found at resolve time
    // is remembered here.
    std::map<std::string, std::string> deviceIDs;  // service name -> device id (Avahi thread)

    // The order matters: stopping the poll ends Avahi's thread, so no callback can run while the
    // objects are freed, and the poll goes last because the client is built on it. Each pointer is
    // tested because start() may have failed halfway. Must not run on the Avahi thread, which
    // cannot stop itself.
    ~Browser() {
        if (poll) avahi_threaded_poll_stop(poll);
        if (browser) avahi_service_browser_free(browser);
        if (client) avahi_client_free(client);
        if (poll) avahi_threaded_poll_free(poll);
    }

    // Called on the Avahi thread. It captures copies of the weak pointer and generation rather
    // than `this`, since the Browser may be gone when the closure runs; generation_ is read only
    // inside the closure, on the main thread.
    void post(std::function<void(DeviceScanner&)> f) {
        fnd::dispatchMain([weak = scanner, gen = generation, f = std::move(f)] {
            auto s = weak.lock();
            if (s && s->generation_ == gen) f(*s);
        });
    }

    // Value of a TXT entry, so "fn=Kitchen" gives "Kitchen" for the key "fn". A missing key or an
    // entry without a value gives an empty string, which lets the caller fall back. Avahi
    // allocates both name and value, hence the two frees.
    static std::string txt(AvahiStringList* list, const char* key) {
        AvahiStringList* entry = avahi_string_list_find(list, key);
        if (!entry) return {};
        char* name = nullptr;
        char* value = nullptr;
        std::string out;
        if (avahi_string_list_get_pair(entry, &name, &value, nullptr) == 0 && value) out = value;
        avahi_free(name);
        avahi_free(value);
        return out;
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                         AvahiResolverEvent event, const char* name, const char*, const char*,
                         const char* hostName, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txtList, AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<Browser*>(userdata);
        if (event == AVAHI_RESOLVER_FOUND && address && name) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            Device device;
            device.deviceID = txt(txtList, "id");
            if (device.deviceID.empty()) device.deviceID = name;
            device.friendlyName = txt(txtList, "fn");
            if (device.friendlyName.empty()) device.friendlyName = name;
            device.modelName = txt(txtList, "md");
            device.host = text;
            device.port = port;
            // The session checks the receiver's TLS certificate against this name, so the
            // announced host name is preferred to the numeric address.
            device.certificateName = hostName ? hostName : text;
            self->deviceIDs[name] = device.deviceID;
            self->post([device](DeviceScanner& s) { s.reportOnline(device); });
        }
        // A resolver serves one answer and nobody else keeps its pointer, so it is freed here on
        // failure as well as on success.
        avahi_service_resolver_free(resolver);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<Browser*>(userdata);
        if (event == AVAHI_BROWSER_NEW) {
            if (!avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                            AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &Browser::resolved,
                                            self))
                VLOG_WARNING("Cast: cannot resolve ", name);
        } else if (event == AVAHI_BROWSER_REMOVE && name) {
            // A service that was never resolved was never reported online, so its removal is
            // ignored.
            auto it = self->deviceIDs.find(name);
            if (it == self->deviceIDs.end()) return;
            std::string id = it->second;
            self->deviceIDs.erase(it);
            self->post([id](DeviceScanner& s) { s.reportOffline(id); });
        }
    }

    // On false, whatever was created stays in the members for the destructor to release.
    bool start(const std::string& applicationID) {
        // Shared by the whole process, so repeated scans without a daemon log the hint once.
        static std::atomic<bool> saidNoDaemon{false};
        poll = avahi_threaded_poll_new();
        if (!poll) return false;
        int error = 0;
        client =
            avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!client) {
            if (!saidNoDaemon.exchange(true))
                VLOG_INFO("Cast: no mDNS discovery (", avahi_strerror(error),
                          "); receivers can be listed in VANTOR_CAST_RECEIVERS");
            return false;
        }
        // Receivers announce the applications they can run as subtypes of the cast service.
        const std::string type = "_" + applicationID + "._sub._googlecast._tcp";
        browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                            nullptr, AvahiLookupFlags(0), &Browser::browsed, this);
        if (!browser) return false;
        // The thread starts last: until then no callback can run, so the setup above needs no
        // lock.
        return avahi_threaded_poll_start(poll) == 0;
    }
};

std::shared_ptr<DeviceScanner> DeviceScanner::create(std::string applicationID) {
    return std::shared_ptr<DeviceScanner>(new DeviceScanner(std::move(applicationID)));
}

DeviceScanner::DeviceScanner(std::string applicationID) : applicationID_(std::move(applicationID)) {}
DeviceScanner::~DeviceScanner() = default;

// Parses comma-separated "host", "host:port" or "[IPv6]:port" entries and skips malformed ones
// without failing the rest. "tv, den:9000, den:x" yields tv:8009 and den:9000.
std::vector<Device> DeviceScanner::parseReceiverList(const std::string& text) {
    std::vector<Device> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        // For an all-blank entry find_first_not_of returns npos and everything is erased; the next
        // line then computes npos + 1 = 0, which is harmless on an empty string.
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry.empty()) continue;
        std::string host = entry;
        std::uint16_t port = 8009;
        const std::size_t colon = entry.rfind(':');
        const bool bracketed = !entry.empty() && entry.front() == '[';
        // A colon introduces a port only if it follows the closing bracket or is the sole colon.
        // An unbracketed IPv6 address has several, so it is taken whole as the host with the
        // default port.
        if (colon != std::string::npos && (bracketed ? colon > entry.find(']') : entry.find(':') == colon)) {
            const std::string digits = entry.substr(colon + 1);
            // Five digits at most keep strtol far from overflow; 70000 still gets through, which
            // is why the conversion to 16 bits is checked next.
            if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
                continue;
            const auto value = fnd::checkedInteger<std::uint16_t>(std::strtol(digits.c_str(), nullptr, 10));
            if (!value || *value == 0) continue;
            port = *value;
            host = entry.substr(0, colon);
        }
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (host.empty() || host.find_first_of(" []/") != std::string::npos) continue;
        Device device;
        // The id includes the port, so "tv" and "tv:8009" are one device and the first entry wins.
        device.deviceID = host + ":" + std::to_string(port);
        device.friendlyName = device.deviceID;
        device.host = host;
        device.port = port;
        device.certificateName = host;
        if (std::none_of(out.begin(), out.end(),
                         [&](const Device& d) { return d.deviceID == device.deviceID; }))
            out.push_back(device);
    }
    return out;
}

// Does nothing while a scan is on. A configured list replaces mDNS discovery altogether. If the
// browser cannot start, scanning_ stays true, so another attempt needs stopScan first.
void DeviceScanner::startScan() {
    if (scanning_) return;
    scanning_ = true;
    ++generation_;
    const char* configured = std::getenv("VANTOR_CAST_RECEIVERS");
    if (configured && *configured) {
        fnd::dispatchMain(
            [weak = weak_from_this(), gen = generation_, devices = parseReceiverList(configured)] {
                auto self = weak.lock();
                if (!self || self->generation_ != gen) return;
                for (const auto& device : devices) self->reportOnline(device);
            });
        return;
    }
    browser_ = std::make_unique<Browser>();
    // Both fields are set before start(), because callbacks on the Avahi thread copy them.
    browser_->scanner = weak_from_this();
    browser_->generation = generation_;
    if (!browser_->start(applicationID_)) browser_.reset();
}

void DeviceScanner::stopScan() {
    if (!scanning_) return;
    scanning_ = false;
    // Raised so that results already queued for the main thread are discarded.
    ++generation_;
    browser_.reset();
}

fnd::Subscription DeviceScanner::addListener(std::weak_ptr<DeviceScannerListener> listener) {
    // The listener is held weakly, so registering does not keep it alive.
    if (listener.expired()) return {};
    return listeners_.add([listener = std::move(listener)](Change change, const Device& device) {
        auto alive = listener.lock();
        if (!alive) return;
        if (change == Change::Online)
            alive->deviceDidComeOnline(device);
        else
            alive->deviceDidGoOffline(device);
    });
}

// A device already in the table has its details replaced, such as a new address, without a second
// online notice.
void DeviceScanner::reportOnline(const Device& device) {
    if (!scanning_) return;
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const Device& d) { return d.deviceID == device.deviceID; });
    if (it != devices_.end()) {
        *it = device;
        return;
    }
    devices_.push_back(device);
    // A listener may release the last outside reference to the scanner; this one keeps it alive
    // until notify returns.
    auto protector = shared_from_this();
    listeners_.notify(Change::Online, device);
}

void DeviceScanner::reportOffline(const std::string& deviceID) {
    if (!scanning_) return;
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const Device& d) { return d.deviceID == deviceID; });
    if (it == devices_.end()) return;
    // Copied first, since erasing invalidates the iterator and the listeners still need the
    // device.
    const Device device = *it;
    devices_.erase(it);
    auto protector = shared_from_this();
    listeners_.notify(Change::Offline, device);
}

}  // namespace cast

#pragma once
// Discovery of the receivers on which one receiver application is available.
//
//   auto scanner = cast::DeviceScanner::create("5C3F8D21");
//   listening_ = scanner->addListener(weak_from_this());   // a member: reports end with it
//   scanner->startScan();   // listeners hear deviceDidComeOnline / deviceDidGoOffline on the main thread
//
// Where `VANTOR_CAST_RECEIVERS` is set ("host:port,host:port"), those receivers are reported and the
// network is not browsed. Otherwise the scanner browses DNS-SD through the Avahi daemon for the cast
// service announced with the application id as its subtype; without a daemon it finds nothing and
// says so once in the log. The list keeps the order in which receivers were found. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "cast/Device.h"
#include "foundation/ObserverList.h"

namespace cast {

class DeviceScannerListener {
  public:
    virtual ~DeviceScannerListener() = default;
    virtual void deviceDidComeOnline(const Device& device) {}
    virtual void deviceDidGoOffline(const Device& device) {}
};

class DeviceScanner : public std::enable_shared_from_this<DeviceScanner> {
  public:
    static std::shared_ptr<DeviceScanner> create(std::string applicationID);
    ~DeviceScanner();
    DeviceScanner(const DeviceScanner&) = delete;
    DeviceScanner& operator=(const DeviceScanner&) = delete;

    const std::string& applicationID() const { return applicationID_; }
    void startScan();
    // Stops browsing; the receivers found so far stay listed.
    void stopScan();
    bool isScanning() const { return scanning_; }
    const std::vector<Device>& devices() const { return devices_; }
    bool hasDiscoveredDevices() const { return !devices_.empty(); }

    // The listener hears of receivers, held weakly, while the token lives.
    [[nodiscard]] fnd::Subscription addListener(std::weak_ptr<DeviceScannerListener> listener);

    // What a discovery back end reports (main thread); ignored while not scanning.
    void reportOnline(const Device& device);
    void reportOffline(const std::string& deviceID);

    // The receivers of a `VANTOR_CAST_RECEIVERS` value; entries that do not parse are left out.
    static std::vector<Device> parseReceiverList(const std::string& text);

    struct Browser;

  private:
    enum class Change { Online, Offline };
    explicit DeviceScanner(std::string applicationID);

    std::string applicationID_;
    bool scanning_ = false;
    unsigned generation_ = 0;
    std::vector<Device> devices_;
    fnd::ObserverList<Change, const Device&> listeners_;
    std::unique_ptr<Browser> browser_;
};

}  // namespace cast

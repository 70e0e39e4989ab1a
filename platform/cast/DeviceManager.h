#pragma once
// The session with one receiver: a TLS connection on its own engine thread, device authentication,
// the heartbeat, the receiver application (launch, join, leave, stop), the volume, and the channels
// that talk to the application.
//
//   auto manager = cast::DeviceManager::create(device, "com.vantorlumeno.client");
//   manager->setDelegate(weak_from_this());
//   manager->connect();                       // -> deviceManagerDidConnect, or ...DidFailToConnect
//   manager->launchApplication("5C3F8D21");   // -> didConnectToCastApplication(metadata, sessionID, true)
//   manager->addChannel(mediaChannel);
//
// The receiver's TLS certificate must chain to the trust roots of `VANTOR_CAST_TRUST_ROOTS` (a PEM file)
// and carry the device's certificate name; then the receiver must answer a device-authentication
// challenge with a device certificate (RSA) that chains to the same roots and a SHA-256 signature over
// the challenge's nonce and this connection's TLS certificate. Only then is the manager connected and
// may anything be sent to it: a receiver that fails or skips authentication ends in
// deviceManagerDidFailToConnect.
//
// The heartbeat pings every 5 seconds of the run loop's clock; a receiver silent for two beats is lost
// (deviceManagerDidDisconnect with a timeout error). Launch or join that gets no answer in 15 seconds
// fails with a timeout. Events of an earlier connection never reach the delegate after a new connect
// or a disconnect. All calls and delegate callbacks are on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cast/Device.h"
#include "cast/Errors.h"
#include "foundation/Error.h"

namespace fnd {
class Timer;
}

namespace cast {

class Channel;
class DeviceManager;

enum class ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };

struct ApplicationMetadata {
    std::string applicationID;
    std::string applicationName;
    std::string sessionID;
    std::string transportID;
    std::vector<std::string> namespaces;
};

class DeviceManagerDelegate {
  public:
    virtual ~DeviceManagerDelegate() = default;
    virtual void deviceManagerDidConnect(DeviceManager& manager) {}
    virtual void deviceManagerDidConnectToCastApplication(DeviceManager& manager,
                                                          const ApplicationMetadata& metadata,
                                                          const std::string& sessionID,
                                                          bool launchedApplication) {}
    virtual void deviceManagerDidFailToConnectToApplication(DeviceManager& manager,
                                                            const fnd::ErrorPtr& error) {}
    virtual void deviceManagerDidFailToConnect(DeviceManager& manager, const fnd::ErrorPtr& error) {}
    virtual void deviceManagerDidDisconnect(DeviceManager& manager, const fnd::ErrorPtr& error) {}
    virtual void deviceManagerDidDisconnectFromApplication(DeviceManager& manager,
                                                           const fnd::ErrorPtr& error) {}
    virtual void deviceManagerDidReceiveApplicationMetadata(DeviceManager& manager,
                                                            const ApplicationMetadata& metadata) {}
    virtual void deviceManagerVolumeDidChange(DeviceManager& manager, float level, bool muted) {}
};

class DeviceManager : public std::enable_shared_from_this<DeviceManager> {
  public:
    static constexpr double kHeartbeatInterval = 5;
    static constexpr double kRequestTimeout = 15;

    static std::shared_ptr<DeviceManager> create(Device device, std::string clientPackageName);
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    void setDelegate(std::weak_ptr<DeviceManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    const Device& device() const { return device_; }
    const std::string& clientPackageName() const { return clientPackageName_; }

    void connect();
    // Ends the connection; the delegate hears deviceManagerDidDisconnect (no error) on a later turn.
    void disconnect();
    ConnectionState connectionState() const { return connectionState_; }
    ConnectionState applicationConnectionState() const { return applicationState_; }

    // Launches the application, or joins it when it already runs and `relaunchIfRunning` is false.
    // False when not connected (nothing sent).
    bool launchApplication(const std::string& applicationID, bool relaunchIfRunning = false);
    // Joins the application's session; fails with kErrorApplicationNotRunning when that session does
    // not run on the receiver. False when not connected.
    bool joinApplication(const std::string& applicationID, const std::string& sessionID);
    // Closes the virtual connection to the application, which keeps running.
    bool leaveApplication();
    // Asks the receiver to stop the application.
    bool stopApplication();
    const ApplicationMetadata& applicationMetadata() const { return application_; }

    long long setVolume(float level);
    long long setMuted(bool muted);
    long long requestDeviceStatus();
    float deviceVolume() const { return volume_; }
    bool deviceMuted() const { return muted_; }

    void addChannel(const std::shared_ptr<Channel>& channel);
    void removeChannel(const std::shared_ptr<Channel>& channel);

    // Everything below is for the library's own channels.
    // Messages received on the connection so far (tests wait on it).
    std::size_t messagesReceived() const;
    bool sendToApplication(const std::string& protocolNamespace, const std::string& text);
    long long nextRequestID() { return ++requestID_; }
    struct Impl;

  private:
    DeviceManager(Device device, std::string clientPackageName);
    friend struct Impl;
    Device device_;
    std::string clientPackageName_;
    std::weak_ptr<DeviceManagerDelegate> delegate_;
    ConnectionState connectionState_ = ConnectionState::Disconnected;
    ConnectionState applicationState_ = ConnectionState::Disconnected;
    ApplicationMetadata application_;
    float volume_ = 1;
    bool muted_ = false;
    long long requestID_ = 0;
    std::vector<std::shared_ptr<Channel>> channels_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cast

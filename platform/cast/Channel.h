#pragma once
// A channel carries the text messages of one namespace between the sender and the receiver
// application. Add it to a DeviceManager; it is connected while the manager is connected to the
// application, and its messages go to and come from that application.
//
//   class SubtitleChannel : public cast::TextChannel {
//       using TextChannel::TextChannel;
//       void didReceiveTextMessage(const std::string& text) override { ... }
//   };
//   auto channel = std::make_shared<SubtitleChannel>("urn:x-cast:com.example.subtitles");
//   deviceManager->addChannel(channel);
//   channel->sendTextMessage("off");
//
// Main thread only.

#include <memory>
#include <string>

namespace cast {

class DeviceManager;

class Channel {
  public:
    explicit Channel(std::string protocolNamespace) : namespace_(std::move(protocolNamespace)) {}
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const std::string& protocolNamespace() const { return namespace_; }
    // Added to a device manager that is connected to the receiver application.
    bool isConnected() const { return connected_; }

    // Every text that arrives on the namespace from the receiver application.
    virtual void didReceiveTextMessage(const std::string& text) {}
    virtual void didConnect() {}
    virtual void didDisconnect() {}

  protected:
    // Hands the text to the connection unchanged; false when the channel is not connected.
    bool sendText(const std::string& text);
    // The manager the channel is added to (empty when none).
    std::shared_ptr<DeviceManager> deviceManager() const { return manager_.lock(); }

  private:
    friend class DeviceManager;
    std::string namespace_;
    std::weak_ptr<DeviceManager> manager_;
    bool connected_ = false;
};

// A channel whose owner sends text as it is.
class TextChannel : public Channel {
  public:
    using Channel::Channel;
    bool sendTextMessage(const std::string& text) { return sendText(text); }
};

}  // namespace cast

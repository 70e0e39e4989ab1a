#pragma once
// The text channels of the service's receiver application: one custom namespace each (subtitles,
// dubbing, error, receiver tear-down, chain play). Every text received goes to the delegate; text is
// sent as it is given.
//
//   auto channel = std::make_shared<VLReceiverChannel>(kVLSubtitlesNamespace);
//   channel->setDelegate(manager);
//   deviceManager->addChannel(channel);
//   channel->sendTextMessage("off");

#include <memory>
#include <string>

#include "cast/Channel.h"

inline constexpr const char* kVLSubtitlesNamespace = "urn:x-cast:com.vantorlumeno.subtitles";
inline constexpr const char* kVLDubbingNamespace = "urn:x-cast:com.vantorlumeno.dubbing";
inline constexpr const char* kVLErrorNamespace = "urn:x-cast:com.vantorlumeno.error";
inline constexpr const char* kVLReceiverTeardownNamespace = "urn:x-cast:com.vantorlumeno.receiverTeardown";
inline constexpr const char* kVLChainPlayNamespace = "urn:x-cast:com.vantorlumeno.chainPlay";

class VLReceiverChannel;

class VLReceiverChannelDelegate {
  public:
    virtual ~VLReceiverChannelDelegate() = default;
    virtual void channelDidReceiveMessage(VLReceiverChannel& channel, const std::string& message) = 0;
};

class VLReceiverChannel : public cast::TextChannel {
  public:
    using TextChannel::TextChannel;
    void setDelegate(std::weak_ptr<VLReceiverChannelDelegate> delegate) { delegate_ = std::move(delegate); }
    void didReceiveTextMessage(const std::string& text) override {
        if (auto delegate = delegate_.lock()) delegate->channelDidReceiveMessage(*this, text);
    }

  private:
    std::weak_ptr<VLReceiverChannelDelegate> delegate_;
};

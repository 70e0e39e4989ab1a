#pragma once
// The media channel of the service's receiver application. Its receiver reports the end of an item
// in the media status as an idle object ({"idle": 2}) rather than the standard text reason; the
// channel reads that first and tells its idle delegate, then keeps the status as the library does.

#include <memory>
#include <string>

#include "cast/MediaChannel.h"

class VLCastMediaControlChannelDelegate {
  public:
    virtual ~VLCastMediaControlChannelDelegate() = default;
    virtual void mediaControlChannelDidReceiveIdleMessage(int code) {}
};

class VLCastMediaControlChannel : public cast::MediaChannel {
  public:
    void setIdleDelegate(std::weak_ptr<VLCastMediaControlChannelDelegate> delegate) {
        idleDelegate_ = std::move(delegate);
    }
    void didReceiveTextMessage(const std::string& text) override;
    // The idle code of a "MEDIA_STATUS" text whose first entry is idle with an object reason; 0 else.
    static int idleCodeOfMessage(const std::string& text);

  private:
    std::weak_ptr<VLCastMediaControlChannelDelegate> idleDelegate_;
};

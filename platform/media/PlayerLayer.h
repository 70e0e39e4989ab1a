#pragma once
// The player's layer: frame, video gravity and player. The media module sits beside the view layer,
// so this is not a view layer itself but the source of one: a ui::VideoLayer shows its current
// frame (the current item's decoded picture at the position) scaled by its gravity, and over it the
// cues of the item's chosen subtitles in force at the position. A view hosts it through a Host (the
// app's engine does): the drawn layer takes each frame given to this one, and removeFromSuperlayer()
// hands it back. Ready for display once the item has shown its first frame. Its size in pixels (frame
// times contentsScale, the main screen's scale unless set) goes to its player, which keeps the variant
// choice within it.
//
//   auto layer = media::PlayerLayer::create(player);
//   auto video = ui::VideoLayer::create();
//   video->setSource(layer);
//   layer->setHost({[weak](const media::LayerRect& r) { ... video->setFrame(...) ... }, ...});
//   layer->setFrame({0, 0, 320, 180});
//   layer->setVideoGravity(media::kVideoGravityResizeAspectFill);

#include <functional>
#include <memory>
#include <string>

#include "graphics/VideoFrameSource.h"
#include "media/Player.h"

namespace media {

inline constexpr const char* kVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* kVideoGravityResize = "AVLayerVideoGravityResize";

struct LayerRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LayerRect&) const = default;
};

class PlayerLayer : public gfx::VideoFrameSource, public std::enable_shared_from_this<PlayerLayer> {
  public:
    static std::shared_ptr<PlayerLayer> create(PlayerPtr player);
    ~PlayerLayer() override;

    PlayerPtr player() const { return player_; }
    void setPlayer(PlayerPtr player);
    const LayerRect& frame() const { return frame_; }
    // Also the frame of the layer that shows it.
    void setFrame(LayerRect frame);
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    const std::string& videoGravity() const { return gravity_; }
    // The three gravity names only; anything else keeps the current gravity.
    void setVideoGravity(const std::string& gravity);
    bool isReadyForDisplay() const;
    // The rectangle of the frame the picture occupies under the gravity (empty before the first frame).
    LayerRect videoRect() const;

    // gfx::VideoFrameSource (main thread).
    gfx::ImagePtr currentVideoFrame() override;
    gfx::Size videoFrameSize() override;
    gfx::ImagePtr currentVideoFrameScaledTo(gfx::Size pixels) override;
    bool drawCurrentVideoFrame(const gfx::PixelBuffer& target) override;
    gfx::VideoGravity videoFrameGravity() const override;
    // The cues of the current item's chosen subtitles in force at its current time.
    std::vector<gfx::Caption> currentCaptions() override;

    // What the view that inserts the layer does for it: gives the shown layer this one's frame, and
    // removes it (once, on removeFromSuperlayer()).
    struct Host {
        std::function<void(const LayerRect& frame)> setFrame;
        std::function<void()> remove;
    };
    void setHost(Host host);
    bool hasSuperlayer() const { return static_cast<bool>(host_.remove); }
    void removeFromSuperlayer();

  private:
    // Follows the player's current item: its new pictures and subtitles ask for a new drawing.
    void observePlayer();
    void observeItem(const PlayerItemPtr& item);
    void reportPixelSize();

    PlayerPtr player_;
    LayerRect frame_;
    double contentsScale_ = 1;
    std::string gravity_ = kVideoGravityResizeAspect;
    Host host_;
    fnd::Subscription currentItem_;
    fnd::Subscription frames_;
    fnd::Subscription cues_;
};

}  // namespace media

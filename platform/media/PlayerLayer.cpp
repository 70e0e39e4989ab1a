/*
 * Turns a player's current item into a source of pictures and captions for a drawn layer.
 * Subscriptions follow the player to its current item and that item to its new frames and cues,
 * and each change ends in displayChanged(), upon which the drawing side pulls the picture, size
 * and captions. In the other direction, the frame goes to the host and, times the scale, to the
 * player as a size in pixels. With no player or no item, the queries give empty results.
 */
#include "media/PlayerLayer.h"

#include <cmath>

#include "foundation/Device.h"
#include "foundation/Numbers.h"

namespace media {

std::shared_ptr<PlayerLayer> PlayerLayer::create(PlayerPtr player) {
    auto layer = std::make_shared<PlayerLayer>();
    // The scale is set before the player, so the first size reported already uses it. The player
    // is set only after make_shared has finished, because the observers need weak_from_this(),
    // which is empty inside a constructor.
    layer->contentsScale_ = fnd::Device::current().mainScreenScale();
    layer->setPlayer(std::move(player));
    return layer;
}

PlayerLayer::~PlayerLayer() {
    // Withdraws this layer's size, so the player does not go on counting a layer that no longer
    // exists.
    if (player_) player_->setVideoLayerPixelSize(this, {});
}

void PlayerLayer::setPlayer(PlayerPtr player) {
    // The old player is told while player_ still points to it. Setting the same player again skips
    // this, and its size is simply reported anew.
    if (player_ && player_ != player) player_->setVideoLayerPixelSize(this, {});
    player_ = std::move(player);
    reportPixelSize();
    observePlayer();
    displayChanged();
}
void PlayerLayer::observePlayer() {
    currentItem_.reset();
    // The item already there is followed directly, since the subscription below reports changes to
    // another item.
    observeItem(player_ ? player_->currentItem() : nullptr);
    if (!player_) return;
    currentItem_ = player_->observeCurrentItem([weak = weak_from_this()](const PlayerItemPtr& item) {
        if (auto self = weak.lock()) {
            self->observeItem(item);
            self->displayChanged();
        }
    });
}

void PlayerLayer::observeItem(const PlayerItemPtr& item) {
    // The old item's subscriptions go first, even when the new item is null, so a replaced item
    // can no longer ask for a drawing.
    frames_.reset();
    cues_.reset();
    if (!item) return;
    // The parameter is generic so that one callback serves both observers: frames pass a time,
    // cues a count, and neither value is needed.
    auto changed = [weak = weak_from_this()](const auto&) {
        if (auto self = weak.lock()) self->displayChanged();
    };
    frames_ = item->observeCurrentVideoFrame(changed);
    cues_ = item->observeSubtitleCues(changed);
}

void PlayerLayer::setFrame(LayerRect frame) {
    frame_ = frame;
    if (host_.setFrame) host_.setFrame(frame_);
    reportPixelSize();
}

void PlayerLayer::setContentsScale(double scale) {
    contentsScale_ = scale;
    reportPixelSize();
}

void PlayerLayer::reportPixelSize() {
    if (!player_) return;
    auto pixels = [this](double points) {
        // At scale 3 a frame of 320 x 180 points reports 960 x 540 pixels. Sides are kept within 0
        // to 65536, and 0 stands in where no integer comes back.
        return fnd::clampedInteger<int>(std::round(points * contentsScale_), 0, 1 << 16).value_or(0);
    };
    player_->setVideoLayerPixelSize(this, {pixels(frame_.width), pixels(frame_.height)});
}

void PlayerLayer::setVideoGravity(const std::string& gravity) {
    if (gravity != kVideoGravityResizeAspect && gravity != kVideoGravityResizeAspectFill &&
        gravity != kVideoGravityResize)
        return;
    if (gravity == gravity_) return;
    gravity_ = gravity;
    displayChanged();
}

bool PlayerLayer::isReadyForDisplay() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    // The first frame may have time 0, so 0 counts as ready; -1 means no frame yet.
    return item && item->currentVideoFrameTime() >= 0;
}

gfx::ImagePtr PlayerLayer::currentVideoFrame() {
    auto item = player_ ? player_->currentItem() : nullptr;
    return item ? item->currentVideoFrame() : nullptr;
}

gfx::Size PlayerLayer::videoFrameSize() {
    if (!isReadyForDisplay()) return {};
    // Being ready implies a player with a current item, so neither is tested again.
    const Resolution size = player_->currentItem()->presentationSize();
    return {double(size.width), double(size.height)};
}

gfx::ImagePtr PlayerLayer::currentVideoFrameScaledTo(gfx::Size pixels) {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (!item) return nullptr;
    // Each side is rounded and limited to 16384 pixels. If both come to 0, the item gives the
    // picture at its own size.
    auto side = [](double v) { return fnd::clampedInteger<int>(std::round(v), 0, 1 << 14).value_or(0); };
    return item->currentVideoFrame({side(pixels.width), side(pixels.height)});
}

bool PlayerLayer::drawCurrentVideoFrame(const gfx::PixelBuffer& target) {
    auto item = player_ ? player_->currentItem() : nullptr;
    return item && item->drawCurrentVideoFrame(target);
}

gfx::VideoGravity PlayerLayer::videoFrameGravity() const {
    if (gravity_ == kVideoGravityResizeAspectFill) return gfx::VideoGravity::AspectFill;
    if (gravity_ == kVideoGravityResize) return gfx::VideoGravity::Resize;
    return gfx::VideoGravity::Aspect;
}

std::vector<gfx::Caption> PlayerLayer::currentCaptions() {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (!item) return {};
    std::vector<gfx::Caption> captions;
    for (auto& cue : item->subtitleCuesAtTime(item->currentTime().seconds())) {
        // On the item's time: a cue the next segment repeats is the same cue.
        cue.caption.start = cue.start;
        // The cues were returned by value, so moving a caption out leaves the item's own list
        // whole.
        captions.push_back(std::move(cue.caption));
    }
    return captions;
}

LayerRect PlayerLayer::videoRect() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (!item || !isReadyForDisplay()) return {};
    const Resolution size = item->presentationSize();
    // Under the aspect gravity a 1920 x 1080 picture in a 320 x 320 frame takes up 320 x 180.
    const gfx::Rect r =
        gfx::videoFrameRect({double(size.width), double(size.height)},
                            {frame_.x, frame_.y, frame_.width, frame_.height}, videoFrameGravity());
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

void PlayerLayer::setHost(Host host) {
    host_ = std::move(host);
    // A frame set before there was a host is handed over now, so the order of setHost() and
    // setFrame() does not matter.
    if (host_.setFrame) host_.setFrame(frame_);
}

void PlayerLayer::removeFromSuperlayer() {
    // The callback is moved out and the host cleared before the call. A nested call then finds
    // nothing to remove, and a host set from within the callback is not wiped afterwards.
    auto remove = std::move(host_.remove);
    host_ = {};
    if (remove) remove();
}

}  // namespace media

#include "media/PlayerLayer.h"

#include <cmath>

#include "foundation/Device.h"
#include "foundation/Numbers.h"

namespace media {

std::shared_ptr<PlayerLayer> PlayerLayer::create(PlayerPtr player) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->contentsScale_ = fnd::Device::current().mainScreenScale();
    layer->player_ = std::move(player);
    return layer;
}

PlayerLayer::~PlayerLayer() {
    if (player_) player_->setVideoLayerPixelSize(this, {});
}

void PlayerLayer::setPlayer(PlayerPtr player) {
    if (player_ == player) return;
    if (player_) player_->setVideoLayerPixelSize(this, {});
    player_ = std::move(player);
    reportPixelSize();
}

void PlayerLayer::setFrame(LayerRect frame) {
    frame_ = frame;
    reportPixelSize();
}

void PlayerLayer::setContentsScale(double scale) {
    contentsScale_ = scale;
    reportPixelSize();
}

void PlayerLayer::reportPixelSize() {
    if (!player_) return;
    auto pixels = [this](double points) {
        return fnd::clampedInteger<int>(std::round(points * contentsScale_), 0, 1 << 16).value_or(0);
    };
    player_->setVideoLayerPixelSize(this, {pixels(frame_.width), pixels(frame_.height)});
}

void PlayerLayer::setVideoGravity(const std::string& gravity) {
    if (gravity == kVideoGravityResizeAspect || gravity == kVideoGravityResizeAspectFill ||
        gravity == kVideoGravityResize)
        gravity_ = gravity;
}

bool PlayerLayer::isReadyForDisplay() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    return item && item->currentVideoFrameTime() >= 0;
}

gfx::ImagePtr PlayerLayer::currentVideoFrame() {
    auto item = player_ ? player_->currentItem() : nullptr;
    return item ? item->currentVideoFrame() : nullptr;
}

gfx::VideoGravity PlayerLayer::videoFrameGravity() const {
    if (gravity_ == kVideoGravityResizeAspectFill) return gfx::VideoGravity::AspectFill;
    if (gravity_ == kVideoGravityResize) return gfx::VideoGravity::Resize;
    return gfx::VideoGravity::Aspect;
}

LayerRect PlayerLayer::videoRect() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (!item || !isReadyForDisplay()) return {};
    const Resolution size = item->presentationSize();
    const gfx::Rect r =
        gfx::videoFrameRect({double(size.width), double(size.height)},
                            {frame_.x, frame_.y, frame_.width, frame_.height}, videoFrameGravity());
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

void PlayerLayer::removeFromSuperlayer() {
    auto remove = std::move(removeFromHost_);
    removeFromHost_ = nullptr;
    if (remove) remove();
}

}  // namespace media

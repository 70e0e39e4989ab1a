#include "media/PlayerLayer.h"

namespace media {

std::shared_ptr<PlayerLayer> PlayerLayer::create(PlayerPtr player) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->player_ = std::move(player);
    return layer;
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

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

void PlayerLayer::removeFromSuperlayer() {
    auto remove = std::move(removeFromHost_);
    removeFromHost_ = nullptr;
    if (remove) remove();
}

}  // namespace media

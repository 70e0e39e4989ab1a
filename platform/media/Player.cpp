#include "media/Player.h"

#include "media/AudioSession.h"

namespace media {

std::shared_ptr<Player> Player::create(PlayerItemPtr item) {
    auto player = std::shared_ptr<Player>(new Player());
    player->routeToken_ =
        RouteService::shared()->addObserver("externalScreenActive", [weak = player->weak_from_this()] {
            if (auto self = weak.lock()) self->updateExternalPlayback();
        });
    if (item) player->attach(item);
    return player;
}

Player::~Player() {
    if (item_) item_->detachFromPlayer();
}

void Player::attach(const PlayerItemPtr& item) {
    {
        std::lock_guard lock(mutex_);
        item_ = item;
    }
    item->attachToPlayer([weak = weak_from_this(), raw = item.get()] {
        if (auto self = weak.lock()) self->itemPlayedToEnd(raw);
    });
    item->setPlayerRate(rate());
}

PlayerItemPtr Player::currentItem() const {
    std::lock_guard lock(mutex_);
    return item_;
}

void Player::replaceCurrentItemWithPlayerItem(PlayerItemPtr item) {
    PlayerItemPtr old;
    {
        std::lock_guard lock(mutex_);
        if (item_ == item) return;
        old = std::exchange(item_, nullptr);
    }
    if (old) old->detachFromPlayer();
    if (item) attach(item);
    didChangeValueForKey("currentItem");
}

float Player::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void Player::setRate(float rate) {
    PlayerItemPtr item;
    {
        std::lock_guard lock(mutex_);
        if (rate < 0) rate = 0;  // no reverse playback without decoding
        if (rate_ == rate) return;
        rate_ = rate;
        item = item_;
    }
    if (item) item->setPlayerRate(rate);
    didChangeValueForKey("rate");
}

PlayerStatus Player::status() const {
    return PlayerStatus::ReadyToPlay;
}

Time Player::currentTime() const {
    auto item = currentItem();
    return item ? item->currentTime() : Time::zero();
}

void Player::seekToTime(Time time, std::function<void(bool)> completion) {
    auto item = currentItem();
    if (!item) {
        if (completion) completion(false);
        return;
    }
    item->seekToTime(time, std::move(completion));
}

void Player::itemPlayedToEnd(const PlayerItem* item) {
    {
        std::lock_guard lock(mutex_);
        if (item_.get() != item) return;
    }
    setRate(0);
}

bool Player::isExternalPlaybackActive() const {
    std::lock_guard lock(mutex_);
    return externalActive_;
}

bool Player::allowsExternalPlayback() const {
    std::lock_guard lock(mutex_);
    return allowsExternal_;
}

void Player::setAllowsExternalPlayback(bool allows) {
    {
        std::lock_guard lock(mutex_);
        allowsExternal_ = allows;
    }
    updateExternalPlayback();
}

bool Player::usesExternalPlaybackWhileExternalScreenIsActive() const {
    std::lock_guard lock(mutex_);
    return usesExternalWhileScreen_;
}

void Player::setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) {
    {
        std::lock_guard lock(mutex_);
        usesExternalWhileScreen_ = uses;
    }
    updateExternalPlayback();
}

bool Player::appliesMediaSelectionCriteriaAutomatically() const {
    std::lock_guard lock(mutex_);
    return appliesCriteria_;
}

void Player::setAppliesMediaSelectionCriteriaAutomatically(bool applies) {
    std::lock_guard lock(mutex_);
    appliesCriteria_ = applies;
}

void Player::updateExternalPlayback() {
    const bool screen = RouteService::shared()->isExternalScreenActive();
    {
        std::lock_guard lock(mutex_);
        const bool active = screen && allowsExternal_ && usesExternalWhileScreen_;
        if (active == externalActive_) return;
        externalActive_ = active;
    }
    didChangeValueForKey("externalPlaybackActive");
}

}  // namespace media

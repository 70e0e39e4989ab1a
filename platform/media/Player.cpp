/*
 * Holds the playback state (rate, current item, layer sizes, external playback) and passes it on
 * to the current item and to observers. Setters store the new value first, then tell the item,
 * then the observers, and the rate and external playback setters stay silent when nothing changed.
 * Route changes and the end of an item come back through callbacks that hold the player weakly, so
 * neither keeps it alive.
 */
#include "media/Player.h"

#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "media/AudioSession.h"
#include "media/detail/MediaLibraries.h"

namespace media {

void preparePlayback() {
    fnd::globalQueue().async([] { detail::loadMediaLibraries(); });
}

std::shared_ptr<Player> Player::create(PlayerItemPtr item) {
    // No first update is needed here: usesExternalWhileScreen_ starts false, so the result would
    // be false, which externalActive_ already is.
    auto player = std::shared_ptr<Player>(new Player());
    // The route may change on any thread; the player's state is the main thread's.
    player->route_ =
        RouteService::shared()->observeExternalScreenActive([weak = player->weak_from_this()](bool) {
            auto update = [weak] {
                if (auto self = weak.lock()) self->updateExternalPlayback();
            };
            if (fnd::isMainThread())
                update();
            else
                fnd::dispatchMain(update);
        });
    // Has to wait until the shared pointer exists, since attach() calls weak_from_this().
    if (item) player->attach(item);
    return player;
}

Player::~Player() {
    // The item is shared and may outlive the player, so the link is cut here.
    if (item_) item_->detachFromPlayer();
}

void Player::attach(const PlayerItemPtr& item) {
    item_ = item;
    // The raw pointer only identifies the item that ended; itemPlayedToEnd() compares it and never
    // dereferences it.
    item->attachToPlayer([weak = weak_from_this(), raw = item.get()] {
        if (auto self = weak.lock()) self->itemPlayedToEnd(raw);
    });
    // A new item takes over the present rate and layer size, so replacing the item during playback
    // carries on at the same rate.
    item->setPlayerRate(rate_);
    item->setVideoLayerPixelSize(videoLayerPixelSize());
}

PlayerItemPtr Player::currentItem() const {
    threadChecker_.check("media::Player::currentItem");
    return item_;
}

void Player::replaceCurrentItemWithPlayerItem(PlayerItemPtr item) {
    threadChecker_.check("media::Player::replaceCurrentItemWithPlayerItem");
    if (item_ == item) return;
    // item_ is already null while the old item detaches, so an end reported by it at that point no
    // longer matches and cannot stop the player.
    if (auto old = std::exchange(item_, nullptr)) old->detachFromPlayer();
    if (item) attach(item);
    itemObservers_.notify(item_);
}

float Player::rate() const {
    threadChecker_.check("media::Player::rate");
    return rate_;
}

void Player::setRate(float rate) {
    threadChecker_.check("media::Player::setRate");
    // Clamped before the comparison: setRate(-1) on a paused player becomes 0, equals rate_ and
    // notifies nobody.
    if (rate < 0) rate = 0;  // no reverse playback
    if (rate_ == rate) return;
    rate_ = rate;
    if (item_) item_->setPlayerRate(rate);
    rateObservers_.notify(rate_);
}

PlayerStatus Player::status() const {
    return PlayerStatus::ReadyToPlay;
}

Time Player::currentTime() const {
    threadChecker_.check("media::Player::currentTime");
    return item_ ? item_->currentTime() : Time::zero();
}

void Player::seekToTime(Time time, std::function<void(bool)> completion) {
    threadChecker_.check("media::Player::seekToTime");
    // Without an item the completion runs at once, inside this call, with false.
    if (!item_) {
        if (completion) completion(false);
        return;
    }
    item_->seekToTime(time, std::move(completion));
}

void Player::itemPlayedToEnd(const PlayerItem* item) {
    // A late end from an item since replaced must not pause its successor.
    if (item_.get() != item) return;
    setRate(0);
}

// Sizes are kept per layer, and an empty one drops the layer. With 1280 x 720 and 640 x 360
// registered, removing the first makes the item receive 640 x 360.
void Player::setVideoLayerPixelSize(const PlayerLayer* layer, Resolution pixels) {
    threadChecker_.check("media::Player::setVideoLayerPixelSize");
    if (pixels.width > 0 && pixels.height > 0)
        layerPixels_[layer] = pixels;
    else
        layerPixels_.erase(layer);
    if (item_) item_->setVideoLayerPixelSize(videoLayerPixelSize());
}

Resolution Player::videoLayerPixelSize() const {
    threadChecker_.check("media::Player::videoLayerPixelSize");
    Resolution largest;
    // Compares areas, not widths: 1080 x 2400 (2,592,000) beats 1920 x 1080 (2,073,600). The
    // 64-bit product keeps large sizes from overflowing, and on a tie the earlier map entry stays.
    for (const auto& [layer, size] : layerPixels_)
        if (std::int64_t(size.width) * size.height > std::int64_t(largest.width) * largest.height)
            largest = size;
    return largest;
}

bool Player::isExternalPlaybackActive() const {
    threadChecker_.check("media::Player::isExternalPlaybackActive");
    return externalActive_;
}

bool Player::allowsExternalPlayback() const {
    threadChecker_.check("media::Player::allowsExternalPlayback");
    return allowsExternal_;
}

void Player::setAllowsExternalPlayback(bool allows) {
    threadChecker_.check("media::Player::setAllowsExternalPlayback");
    allowsExternal_ = allows;
    updateExternalPlayback();
}

bool Player::usesExternalPlaybackWhileExternalScreenIsActive() const {
    threadChecker_.check("media::Player::usesExternalPlaybackWhileExternalScreenIsActive");
    return usesExternalWhileScreen_;
}

void Player::setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) {
    threadChecker_.check("media::Player::setUsesExternalPlaybackWhileExternalScreenIsActive");
    usesExternalWhileScreen_ = uses;
    updateExternalPlayback();
}

bool Player::appliesMediaSelectionCriteriaAutomatically() const {
    threadChecker_.check("media::Player::appliesMediaSelectionCriteriaAutomatically");
    return appliesCriteria_;
}

void Player::setAppliesMediaSelectionCriteriaAutomatically(bool applies) {
    threadChecker_.check("media::Player::setAppliesMediaSelectionCriteriaAutomatically");
    appliesCriteria_ = applies;
}

// Recomputes the state from its three conditions; whatever changes one of them has to call this.
// With the defaults an active screen alone gives false, because usesExternalWhileScreen_ must also
// be set.
void Player::updateExternalPlayback() {
    threadChecker_.check("media::Player::updateExternalPlayback");
    const bool active =
        RouteService::shared()->isExternalScreenActive() && allowsExternal_ && usesExternalWhileScreen_;
    // Route reports that leave the combined result as it was end here, so observers hear only real
    // changes.
    if (active == externalActive_) return;
    externalActive_ = active;
    externalObservers_.notify(active);
}

fnd::Subscription Player::observeRate(std::function<void(float)> observer) {
    threadChecker_.check("media::Player::observeRate");
    return rateObservers_.add(std::move(observer));
}

fnd::Subscription Player::observeExternalPlaybackActive(std::function<void(bool)> observer) {
    threadChecker_.check("media::Player::observeExternalPlaybackActive");
    return externalObservers_.add(std::move(observer));
}

fnd::Subscription Player::observeCurrentItem(std::function<void(const PlayerItemPtr&)> observer) {
    threadChecker_.check("media::Player::observeCurrentItem");
    return itemObservers_.add(std::move(observer));
}

}  // namespace media

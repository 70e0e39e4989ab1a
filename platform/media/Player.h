#pragma once
// The player: plays its current item at a rate on the run loop's clock, and follows the route
// service for external playback. Made and used on the main thread, like its items: every observer
// runs there, told the new value.
//
//   auto player = media::Player::create(media::PlayerItem::create(asset));
//   rate_ = player->observeRate([weak](float rate) { ... });  // an fnd::Subscription member
//   player->play();

#include <functional>
#include <map>
#include <memory>

#include "foundation/Subscription.h"
#include "foundation/ThreadChecker.h"
#include "media/Observers.h"
#include "media/PlayerItem.h"
#include "media/Time.h"

namespace media {

// Starts loading, on a worker, what playing needs (the decoders' libraries): a screen about to play
// calls it so that the first picture does not wait for them. Any thread; later calls cost nothing.
void preparePlayback();

enum class PlayerStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class PlayerLayer;

class Player : public std::enable_shared_from_this<Player> {
  public:
    static std::shared_ptr<Player> create(PlayerItemPtr item);
    ~Player();

    PlayerItemPtr currentItem() const;
    void replaceCurrentItemWithPlayerItem(PlayerItemPtr item);

    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    PlayerStatus status() const;

    // The current item's; zero without one.
    Time currentTime() const;
    void seekToTime(Time time, std::function<void(bool finished)> completion);

    // External playback: active while the route service reports an external screen and the player
    // allows it and uses it while an external screen is active.
    bool isExternalPlaybackActive() const;
    bool allowsExternalPlayback() const;
    void setAllowsExternalPlayback(bool allows);
    bool usesExternalPlaybackWhileExternalScreenIsActive() const;
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses);
    // Kept for the caller's choice; this player never selects media options by itself either way.
    bool appliesMediaSelectionCriteriaAutomatically() const;
    void setAppliesMediaSelectionCriteriaAutomatically(bool applies);

    // The size in pixels of a layer that shows this player's video, as the layer reports it (a
    // PlayerLayer does so itself whenever its frame, scale or player changes; 0 x 0 takes it out). The
    // current item fetches no variant larger than the smallest that covers the largest of them.
    void setVideoLayerPixelSize(const PlayerLayer* layer, Resolution pixels);
    Resolution videoLayerPixelSize() const;

    // Observation: each reports a change of its value, and only a change.
    [[nodiscard]] fnd::Subscription observeRate(std::function<void(float rate)> observer);
    [[nodiscard]] fnd::Subscription observeExternalPlaybackActive(std::function<void(bool active)> observer);
    [[nodiscard]] fnd::Subscription observeCurrentItem(
        std::function<void(const PlayerItemPtr& item)> observer);

  private:
    Player() = default;
    void attach(const PlayerItemPtr& item);
    void updateExternalPlayback();
    void itemPlayedToEnd(const PlayerItem* item);

    fnd::ThreadChecker threadChecker_;
    PlayerItemPtr item_;
    float rate_ = 0;
    bool externalActive_ = false;
    bool allowsExternal_ = true;
    bool usesExternalWhileScreen_ = false;
    bool appliesCriteria_ = true;
    std::map<const PlayerLayer*, Resolution> layerPixels_;
    fnd::Subscription route_;
    ObserverList<float> rateObservers_;
    ObserverList<bool> externalObservers_;
    ObserverList<PlayerItemPtr> itemObservers_;
};

using PlayerPtr = std::shared_ptr<Player>;

}  // namespace media

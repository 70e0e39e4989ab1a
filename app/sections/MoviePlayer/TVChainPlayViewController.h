#pragma once
// The chain-play screen: carries the next-episode overlay (VLChainPlayView), keeps the countdown to
// the next episode and advances it once a second, and passes the end of the countdown and the viewer's
// choices to its delegate, the playback container. The container alone configures, starts and stops
// the countdown; the controller only ends it when it reaches zero.
//
//   auto chain = ui::ViewController::create<TVChainPlayViewController>();
//   chain->setDelegate(container);
//   chain->configureWithItem(next, 15);   // shows 15
//   chain->resetTimer();
//   chain->startCountdown();              // 14 ... 1, then playNextEpisode once
//
// Starting and stopping take effect on the next turn of the main queue, in the order asked.

#include <cstdint>
#include <memory>

#include "MoviePlayer/PlaybackDelegate.h"
#include "foundation/RunLoop.h"
#include "foundation/Subscription.h"
#include "ui/ViewController.h"

class VLChainPlayView;
class VLItem;

class CountdownTimerController {
  public:
    virtual ~CountdownTimerController() = default;
    virtual void countdownFinished() = 0;
    virtual void stopCountdown() = 0;
    virtual void startCountdown() = 0;
};

class TVChainPlayViewController : public ui::ViewController,
                                  public ChainPlayDelegate,
                                  public CountdownTimerController {
  public:
    static constexpr std::int64_t kDefaultCountdown = 15;
    static constexpr double kTickInterval = 1.0;

    std::string className() const override { return "TVChainPlayViewController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    std::shared_ptr<ChainPlayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<ChainPlayDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<VLItem>& item() const { return item_; }
    void setItem(std::shared_ptr<VLItem> item) { item_ = std::move(item); }
    const std::shared_ptr<VLChainPlayView>& chainPlayView() const { return chainPlayView_; }
    std::int64_t countdownDuration() const { return countdownDuration_; }
    void setCountdownDuration(std::int64_t seconds) { countdownDuration_ = seconds; }
    std::int64_t timeLeft() const { return timeLeft_; }
    void setTimeLeft(std::int64_t seconds) { timeLeft_ = seconds; }
    const std::shared_ptr<fnd::Timer>& timer() const { return timer_; }

    void configureWithItem(const std::shared_ptr<VLItem>& item, std::int64_t duration);
    void resetTimer();
    void startCountdown() override;
    void stopCountdown() override;
    void countdownFired();
    void countdownFinished() override;
    // The cast receiver played its title to the end: "Watch Credits" can no longer be asked for.
    void castingPlayerReachedEnd();
    // Where the container places the shrunk picture, in the overlay's coordinates.
    gfx::Rect targetFrameForVideo() const;
    void chromecastStateDidChange();
    std::shared_ptr<ui::View> preferredFocusedView() const;

    // ---- ChainPlayDelegate: forwarded to the delegate ----
    void playNextEpisode() override;
    void dismissChainPlay() override;
    void selectedRecommendedItem(const std::shared_ptr<VLItem>& item) override;
    void backToSeriesTapped() override;

  private:
    std::weak_ptr<ChainPlayDelegate> delegate_;
    std::shared_ptr<VLItem> item_;
    std::shared_ptr<VLChainPlayView> chainPlayView_;
    std::int64_t countdownDuration_ = kDefaultCountdown;
    std::int64_t timeLeft_ = kDefaultCountdown;
    std::shared_ptr<fnd::Timer> timer_;
    fnd::Subscription castStateObserver_;
};

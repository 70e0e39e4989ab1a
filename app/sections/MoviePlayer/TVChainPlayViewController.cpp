/*
 * Hosts the chain-play view, counts down to the next episode and passes the viewer's choices on to
 * the delegate. configureWithItem sets the length and loads the view, but the count runs only
 * after startCountdown. Each tick of the repeating timer lowers timeLeft_ and updates the view,
 * until the last one stops the timer and asks the delegate for the next episode.
 */
#include "MoviePlayer/TVChainPlayViewController.h"

#include <limits>

#include "GoogleCast/VLCastManager.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "foundation/NotificationCenter.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

void TVChainPlayViewController::initWithNibName(std::optional<std::string> nibName,
                                                const std::shared_ptr<fnd::Bundle>& bundle) {
    delegate_.reset();
    item_.reset();
    chainPlayView_.reset();
    // Gives a countdown started before configureWithItem a length to run.
    countdownDuration_ = kDefaultCountdown;
    timeLeft_ = kDefaultCountdown;
    timer_.reset();
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
}

void TVChainPlayViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (!ui::Nib::exists(VLChainPlayView::kNibName)) VLChainPlayView::registerNib();
    chainPlayView_ = ui::loadInstanceFromNib<VLChainPlayView>(VLChainPlayView::kNibName);
    if (chainPlayView_) {
        // Passed weakly because this controller owns the view.
        chainPlayView_->setDelegate(fnd::weakSelf(this));
        AutoLayoutHelpers::addSubviewAndConstrainToBounds(*view(), chainPlayView_);
    }
    castStateObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kVTLMCastStateChanged, nullptr, fnd::weakSelf(this),
        [](TVChainPlayViewController& self, const fnd::Notification&) { self.chromecastStateDidChange(); });
}

void TVChainPlayViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // timeLeft_ is kept, so a later startCountdown goes on from where it stopped; resetTimer is
    // what restores the full length.
    stopCountdown();
}

void TVChainPlayViewController::configureWithItem(const std::shared_ptr<VLItem>& item,
                                                  std::int64_t duration) {
    countdownDuration_ = duration;
    timeLeft_ = duration;
    // Called for its side effect: it loads the view, and viewDidLoad creates chainPlayView_.
    // Without it a first call would find no view to configure.
    view();
    if (chainPlayView_) chainPlayView_->configureWithItem(item, duration);
}

// Leaves the countdown stopped; the caller has to start it again.
void TVChainPlayViewController::resetTimer() {
    stopCountdown();
    timeLeft_ = countdownDuration_;
    if (chainPlayView_) chainPlayView_->updateCountdown(timeLeft_);
}

void TVChainPlayViewController::startCountdown() {
    fnd::dispatchMain(fnd::weakBind(fnd::weakSelf(this), [](TVChainPlayViewController& self) {
        // A second start is ignored while a timer exists, as two timers would count twice as fast.
        if (self.timer_) return;
        self.timer_ =
            fnd::Timer::scheduled(kTickInterval, true, fnd::weakSelf(&self),
                                  [](TVChainPlayViewController& s, fnd::Timer&) { s.countdownFired(); });
    }));
}

void TVChainPlayViewController::stopCountdown() {
    fnd::dispatchMain(fnd::weakBind(fnd::weakSelf(this), [](TVChainPlayViewController& self) {
        if (!self.timer_) return;
        // A repeating timer can be held by its scheduler too, so dropping the pointer alone need
        // not end it.
        self.timer_->invalidate();
        self.timer_.reset();
    }));
}

void TVChainPlayViewController::countdownFired() {
    // Finished before decrementing: a count at or below zero never goes lower (nor wraps).
    if (timeLeft_ <= 0) {
        countdownFinished();
        return;
    }
    // From 3, the ticks show 2 and 1, and the third finishes without showing 0.
    --timeLeft_;
    if (timeLeft_ > 0) {
        if (chainPlayView_) chainPlayView_->updateCountdown(timeLeft_);
        return;
    }
    countdownFinished();
}

void TVChainPlayViewController::countdownFinished() {
    // The timer repeats, so left running it would ask for the next episode again on the following
    // tick.
    stopCountdown();
    playNextEpisode();
}

void TVChainPlayViewController::castingPlayerReachedEnd() {
    if (chainPlayView_) chainPlayView_->disableWatchCreditsButton();
}

gfx::Rect TVChainPlayViewController::targetFrameForVideo() const {
    if (!chainPlayView_ || !chainPlayView_->videoContainerView) return {};
    // Brings pending layout up to date first, so the frame read below is current.
    chainPlayView_->layoutIfNeeded();
    return chainPlayView_->videoContainerView->frame();
}

void TVChainPlayViewController::chromecastStateDidChange() {
    const auto& manager = VLAppEnvironment::current().castManager();
    if (!manager) return;
    // Lays the view out again only when the new state is not casting.
    if (manager->castState() == VLCastState::Casting) return;
    if (chainPlayView_) chainPlayView_->layoutSubviews();
}

std::shared_ptr<ui::View> TVChainPlayViewController::preferredFocusedView() const {
    return chainPlayView_ ? chainPlayView_->preferredFocusedView() : nullptr;
}

// Does not stop the timer itself; countdownFinished does so before calling it.
void TVChainPlayViewController::playNextEpisode() {
    if (auto target = delegate()) target->playNextEpisode();
}

void TVChainPlayViewController::dismissChainPlay() {
    if (auto target = delegate()) target->dismissChainPlay();
}

void TVChainPlayViewController::selectedRecommendedItem(const std::shared_ptr<VLItem>& item) {
    if (auto target = delegate()) target->selectedRecommendedItem(item);
}

void TVChainPlayViewController::backToSeriesTapped() {
    if (auto target = delegate()) target->backToSeriesTapped();
}

/*
 * Hosts the video player and the chain-play overlay as two child controllers of one container and
 * passes the screen between them. A cue point hands the screen to the overlay, by shrinking the
 * picture into its corner on the device or by folding the information panel while casting, and a
 * return reverses this. Both ways finish on later main-queue turns, so chainPlayTurn_ marks which
 * change is current, while the chain-play focus, returningFromChainPlay_, pictureShrunk_ and
 * controlsFolded_ record how far it has come. Changing the title while casting resets the player,
 * detaches it and then anchors the overlay to the new one.
 */
#include "MoviePlayer/VLPlaybackViewController.h"

#include <utility>

#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "MoviePlayer/TVChainPlayViewController.h"
#include "MoviePlayer/VLChainPlayView.h"
#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "Series/VLEpisodeViewController.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "media/PlayerLayer.h"
#include "store/Context.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"

namespace {

// Asked afresh at each step rather than remembered, so a receiver that connects or drops between a
// shrink and its return changes which way the return takes.
bool receiverConnected() {
    return VLChainPlayView::isReceiverConnected();
}

// Null means there is no player or its engine is not set up yet; callers take it as having no
// picture to move.
std::shared_ptr<ui::Layer> videoLayerOf(const std::shared_ptr<VLVideoPlayerController>& player) {
    if (!player || !player->nativePlayer()) return nullptr;
    return player->nativePlayer()->videoLayer();
}

// Moves the picture. The on-device engine's player layer carries it to the drawn layer, and its size
// keeps the variant choice to what the picture needs.
void setPictureFrame(const std::shared_ptr<VLVideoPlayerController>& player, ui::Layer& drawn,
                     const gfx::Rect& frame) {
    // The cast gives null for an engine of another kind. That case, and a player layer that is not
    // yet in a layer tree, fall back to framing the drawn layer directly.
    auto native = player ? std::dynamic_pointer_cast<VLNativeVideoPlayer>(player->nativePlayer()) : nullptr;
    if (auto layer = native ? native->playerLayer() : nullptr; layer && layer->hasSuperlayer())
        layer->setFrame({frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
    else
        drawn.setFrame(frame);
}

// The overlay's corner for the picture, below the player's top toolbar, in the player's coordinates.
gfx::Rect shrunkPictureFrame(const TVChainPlayViewController& chain, const VLVideoPlayerController& player) {
    // Only x and the size come from the overlay; its y is replaced. With a toolbar 44 points high
    // the picture's top is 44 plus kShrunkTopMargin, and without a toolbar it is the margin alone.
    const auto target = chain.targetFrameForVideo();
    const double top = (player.topToolbar() ? player.topToolbar()->frame().size.height : 0) +
                       VLPlaybackViewController::kShrunkTopMargin;
    return {target.origin.x, top, target.size.width, target.size.height};
}

}  // namespace

// The members are reset before the base initializer runs, so whatever that calls finds the theme
// in place and no player left over.
void VLPlaybackViewController::initWithNibName(std::optional<std::string> nibName,
                                               const std::shared_ptr<fnd::Bundle>& bundle) {
    playerController_.reset();
    parentNavigationController_.reset();
    consecutiveNativePlays_ = 0;
    theme_ = AdultModeTheme::singleton();
    cancelChainPlayViewTapRecognizer_.reset();
    chainPlayVerticalConstraints_.clear();
    BasePlaybackViewController::initWithNibName(std::move(nibName), bundle);
}

// ---- Set-up ----

void VLPlaybackViewController::setupPlayerController(const std::shared_ptr<VLItem>& item,
                                                     bool isChainedPlayback) {
    // The player gets this container in two roles, and the container is at the same time its
    // parent. The order is the containment contract: addChildViewController before the view goes
    // in, didMoveToParentViewController after it.
    auto self = fnd::sharedSelf(this);
    auto player = VLVideoPlayerController::create(item, self, self, isChainedPlayback);
    playerController_ = player;
    addChildViewController(player);
    player->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    AutoLayoutHelpers::addSubviewAndConstrainToBounds(*view(), player->view());
    player->didMoveToParentViewController(self);
}

// Only the tap recognizer is made here; setupChainPlayController puts it on the overlay's video
// area, and shouldReceiveTouch decides whether it sees a touch.
void VLPlaybackViewController::viewDidLoad() {
    BasePlaybackViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::black());
    cancelChainPlayViewTapRecognizer_ = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    cancelChainPlayViewTapRecognizer_->addTarget(fnd::weakSelf(this),
                                                 &VLPlaybackViewController::handlePlayerTap);
    cancelChainPlayViewTapRecognizer_->setDelegate(fnd::sharedSelf(this));
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers hold this controller weakly, so being registered does not keep it alive.
    observers_.push_back(center.addObserver(ui::kApplicationWillResignActiveNotification, nullptr,
                                            fnd::weakSelf(this),
                                            &VLPlaybackViewController::applicationWillResignActive));
    observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, nullptr,
                                            fnd::weakSelf(this),
                                            &VLPlaybackViewController::applicationDidBecomeActive));
    // Counts the title the container opened with; playNextEpisode reports the ones it moves on to.
    trackPlayEvent();
}

// Builds a new overlay controller and makes it the current one. It runs again from
// reinitializeChildrenForPlayback when the overlay's view has left the screen.
void VLPlaybackViewController::setupChainPlayController() {
    auto chain = ui::ViewController::create<TVChainPlayViewController>();
    setChainPlayController(chain);
    chain->setDelegate(fnd::weakSelf(this));
    addChildViewController(chain);
    auto chainView = chain->view();
    chainView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(chainView);
    // Only the horizontal constraints are fixed here. The vertical ones hang on the player's
    // toolbar and are kept in their own list, because they must be replaced whenever the player
    // is.
    view()->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("H:|[view]|", {}, {}, {{"view", chainView}}));
    chainPlayVerticalConstraints_.clear();
    // Has to follow addSubview, since a constraint needs both of its views under a common
    // ancestor.
    anchorChainPlayView();
    if (auto overlay = chain->chainPlayView(); overlay && overlay->videoContainerView)
        ui::addGestureRecognizer(overlay->videoContainerView, cancelChainPlayViewTapRecognizer_);
    // The overlay lies behind the player, which covers it until the player's background is cleared
    // for chain play.
    view()->sendSubviewToBack(chainView);
    chain->didMoveToParentViewController(fnd::sharedSelf(this));
}

// The chain-play view from the bottom of the player's top toolbar to the bottom of the container.
void VLPlaybackViewController::anchorChainPlayView() {
    // Overwrites the kept list without taking the former constraints off the view, so a caller
    // that anchors again removes those first. Without a player or a toolbar nothing changes, and
    // the overlay is left without vertical constraints of its own.
    auto chain = chainPlayController();
    if (!chain || !playerController_ || !playerController_->topToolbar()) return;
    auto chainView = chain->view();
    auto toolbar = playerController_->topToolbar();
    using A = ui::LayoutAttribute;
    chainPlayVerticalConstraints_ = {
        ui::LayoutConstraint::constraintWithItem(chainView, A::Top, ui::LayoutRelation::Equal, toolbar,
                                                 A::Bottom),
        ui::LayoutConstraint::constraintWithItem(chainView, A::Bottom, ui::LayoutRelation::Equal, view(),
                                                 A::Bottom),
    };
    view()->addConstraints(chainPlayVerticalConstraints_);
}

// Keeps a shrunk picture in its corner when the screen turns. It stays out while the picture is
// still full size, while a return is growing it and while casting, where the fold concerns the
// panel and not the picture.
void VLPlaybackViewController::viewDidLayoutSubviews() {
    BasePlaybackViewController::viewDidLayoutSubviews();
    if (!pictureShrunk_ || !chainPlayFocus() || returningFromChainPlay_ || receiverConnected()) return;
    auto chain = chainPlayController();
    auto layer = videoLayerOf(playerController_);
    if (!chain || !layer) return;
    // The overlay arranges itself for the new screen on a later turn; the corner is the arranged one.
    if (auto overlay = chain->chainPlayView()) overlay->arrange();
    const auto frame = shrunkPictureFrame(*chain, *playerController_);
    // Written only on a difference, so repeated layout passes leave a picture that already sits in
    // its corner alone.
    if (!(layer->frame() == frame)) setPictureFrame(playerController_, *layer, frame);
    // The player ignores a turn while shrunk; the picture's gravity follows the turned screen here.
    if (auto engine = playerController_->nativePlayer())
        engine->updateZoomForOrientation(int(ui::Application::shared().statusBarOrientation()));
}

// A title labelled "Pilot" is reported as "Play_Pilot" with the label "Pilot"; one with an empty
// label as "Play_nil" with no label at all.
void VLPlaybackViewController::trackPlayEvent() {
    auto item = currentItem();
    if (!item) return;
    const std::string label = item->analyticsLabel();
    const std::string action = "Play_" + (label.empty() ? std::string("nil") : label);
    const auto eventLabel = label.empty() ? std::nullopt : std::optional<std::string>(label);
    if (!receiverConnected()) {
        // Counts plays on the device since initialization, so the third one sends 3. A cast play
        // sends no count and neither raises nor resets it.
        ++consecutiveNativePlays_;
        VLAnalyticsTrackEvent("Play", action, eventLabel, consecutiveNativePlays_);
    } else {
        VLAnalyticsTrackEvent("Play", action, eventLabel, std::nullopt);
    }
}

// ---- Next episode ----

void VLPlaybackViewController::playNextEpisode() {
    // On the device the base class does the whole change. While casting the item is switched at
    // once, but the children are rebuilt only after the information panel has unfolded, as that
    // panel belongs to the player about to be replaced.
    if (!receiverConnected()) {
        BasePlaybackViewController::playNextEpisode();
    } else {
        setCurrentItem(nextItem());
        if (playerController_)
            if (auto panel = playerController_->airplayInformationPanel()) {
                std::weak_ptr<VLPlaybackViewController> weak = fnd::sharedSelf(this);
                fnd::dispatchMain([weak, panel] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->setCastingInformationCompact(false, panel, [weak] {
                        if (auto container = weak.lock()) container->reinitializeChildrenForPlayback();
                    });
                });
            }
    }
    // While casting the rebuild is still pending here, but the current item has already been
    // switched, so the event carries the new title.
    trackPlayEvent();
}

// Works in three stages: the state is cleared at once, the old player is detached when its reset
// completes, and the overlay is anchored one turn after playerReadyForPlayback. It does nothing
// unless both children exist.
void VLPlaybackViewController::reinitializeChildrenForPlayback() {
    auto chain = chainPlayController();
    auto old = playerController_;
    if (!old || !chain) return;
    setChainPlayFocus(false);
    returningFromChainPlay_ = false;
    pictureShrunk_ = false;
    controlsFolded_ = false;
    // Makes the completions of a return still under way stale, so they cannot change the focus or
    // the controls of the new player.
    ++chainPlayTurn_;
    chain->stopCountdown();
    std::weak_ptr<VLPlaybackViewController> weak = fnd::sharedSelf(this);
    std::weak_ptr<VLVideoPlayerController> weakOld = old;
    old->reset([weak, weakOld] {
        auto self = weak.lock();
        if (!self) return;
        if (auto player = weakOld.lock()) {
            player->willMoveToParentViewController(nullptr);
            // Asking an unloaded controller for its view would load it just to remove it, hence
            // the check.
            if (player->isViewLoaded()) player->view()->removeFromSuperview();
            player->removeFromParentViewController();
        }
        self->playerReadyForPlayback();
        fnd::dispatchMain([weak] {
            auto container = weak.lock();
            if (!container || !container->chainPlayController()) return;
            auto& player = container->playerController_;
            // The kept constraints tie the overlay to the former toolbar, so they come off before
            // anchorChainPlayView overwrites the list and loses them.
            if (!container->chainPlayVerticalConstraints_.empty() && player && player->topToolbar())
                container->view()->removeConstraints(container->chainPlayVerticalConstraints_);
            if (!container->chainPlayController()->view()->superview())
                container->setupChainPlayController();
            else
                container->anchorChainPlayView();
        });
    });
}

// The countdown stops at once, but the children are let go only when the player's reset completes,
// so callers must not expect them to be gone on return. Without a player nothing is released.
void VLPlaybackViewController::killChildren() {
    if (auto chain = chainPlayController()) chain->stopCountdown();
    if (!playerController_) return;
    std::weak_ptr<VLPlaybackViewController> weak = fnd::sharedSelf(this);
    playerController_->reset([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->removeAllChildren();
        self->playerController_.reset();
        self->setChainPlayController(nullptr);
    });
}

// ---- Exit ----

void VLPlaybackViewController::dismissContainer() {
    // The permission for landscape lives in the application environment and outlasts this
    // controller, so it is withdrawn on the way out.
    VLAppEnvironment::current().setAllowLandscape(false);
    dismissViewControllerAnimated(true);
}

// Leaves playback for the title's episode screen, which is put into the navigation stack before
// the container is dismissed and so is already there when the container goes. Without a current
// item it just dismisses.
void VLPlaybackViewController::dismissPlayer() {
    killChildren();
    auto item = currentItem();
    if (!item) {
        dismissContainer();
        return;
    }
    const std::string label = item->analyticsLabel();
    VLAnalyticsTrackEvent("Done", "Exit Playback",
                          label.empty() ? std::nullopt : std::optional<std::string>(label), std::nullopt);
    auto episode = ui::ViewController::create<VLEpisodeViewController>();
    episode->setTheme(VLRootViewController::themeForActiveProfile());
    episode->setNavigationSource("Player_" + (label.empty() ? std::string("Unknown") : label));
    episode->setAssetItem(item);
    if (parentNavigationController_) {
        ui::ViewControllers stack;
        // Drops every episode screen and this container from the stack and then adds one new
        // episode screen: home, episode A, episode B becomes home, new episode. Leaving the old
        // ones in would let them pile up with each title played.
        for (const auto& screen : parentNavigationController_->viewControllers()) {
            if (std::dynamic_pointer_cast<VLEpisodeViewController>(screen)) continue;
            if (screen.get() == static_cast<ui::ViewController*>(this)) continue;
            stack.push_back(screen);
        }
        stack.push_back(episode);
        parentNavigationController_->setViewControllers(std::move(stack), true);
    }
    dismissContainer();
}

// ---- Chain play ----

void VLPlaybackViewController::cuePointHit(const std::shared_ptr<VLItem>& next, int countdown) {
    // Has three outcomes: without chain play on screen, a missing next title ends playback and a
    // given one shrinks the player; with chain play already on screen, a given title only restarts
    // the countdown and a missing one is ignored.
    auto chain = chainPlayController();
    auto player = playerController_;
    // A cue while the screen is being given back to the player starts chain play afresh.
    const bool chainPlayHasScreen = chainPlayFocus() && !returningFromChainPlay_;
    if (!chainPlayHasScreen && chain && player) {
        if (!next) {
            killChildren();
            dismissContainer();
            return;
        }
        setNextItem(next);
        // While casting, chain play needs the information panel to fold; without one the player stays
        // primary (its controls and Done stay reachable) and only the next title is kept.
        if (receiverConnected() && !player->airplayInformationPanel()) return;
        // The overlay is configured before the shrink because the countdown starts from the
        // shrink's completion.
        chain->configureWithItem(next, countdown);
        chain->resetTimer();
        shrinkPlayerForChainPlay(chain, player);
        return;
    }
    // Another cue during chain play changes the countdown only; the next title set by the first
    // cue stays. The duration goes in before the reset and the start, so that the restarted
    // countdown can use it.
    if (next && chainPlayHasScreen && chain) {
        chain->setCountdownDuration(countdown);
        chain->resetTimer();
        chain->startCountdown();
    }
}

// Gives the screen to chain play. In both ways the countdown begins in the completion of the fold
// or the animation, so the user does not lose seconds of it while things are still moving.
void VLPlaybackViewController::shrinkPlayerForChainPlay(
    const std::shared_ptr<TVChainPlayViewController>& chain,
    const std::shared_ptr<VLVideoPlayerController>& player) {
    player->setIsPrimaryViewController(false);
    // A return still under way ends nothing now.
    returningFromChainPlay_ = false;
    pictureShrunk_ = false;
    // Outdates the completion of an earlier return, which would otherwise take the focus away from
    // the chain play starting here.
    ++chainPlayTurn_;
    std::weak_ptr<TVChainPlayViewController> weakChain = chain;
    if (receiverConnected()) {
        setChainPlayFocus(true);
        if (auto button = player->castButtonView()) button->setHidden(true);
        if (auto panel = player->airplayInformationPanel()) {
            std::weak_ptr<VLPlaybackViewController> weak = fnd::sharedSelf(this);
            fnd::dispatchMain([weak, weakChain, panel] {
                if (auto self = weak.lock())
                    self->setCastingInformationCompact(true, panel, [weakChain] {
                        if (auto c = weakChain.lock()) c->startCountdown();
                    });
            });
        }
        return;
    }
    auto layer = videoLayerOf(player);
    if (layer) {
        // One physical pixel: on a screen of scale 3 the border is a third of a point wide.
        layer->setBorderWidth(1.0 / fnd::Device::current().mainScreenScale());
        layer->setBorderColor(gfx::Color::fromWhite(1.0, kShrunkBorderAlpha));
    }
    player->setNavigationBarElementHidden(true);
    controlsFolded_ = true;
    player->setLoadingIndicatorHidden(true);
    chain->becomeFirstResponder();
    setChainPlayFocus(true);
    std::weak_ptr<VLVideoPlayerController> weakPlayer = player;
    std::weak_ptr<ui::Layer> weakLayer = layer;
    std::weak_ptr<VLPlaybackViewController> weakSelf = fnd::sharedSelf(this);
    // The corner is worked out inside the deferred block, not before it, so it comes from the
    // overlay's layout at that turn. If either controller is gone by then, neither the animation
    // nor the countdown starts.
    fnd::dispatchMain([weakChain, weakPlayer, weakLayer, weakSelf] {
        auto c = weakChain.lock();
        auto p = weakPlayer.lock();
        if (!c || !p) return;
        const auto frame = shrunkPictureFrame(*c, *p);
        // Set before the animation, so that a layout pass while it runs already aims at the
        // corner.
        if (auto self = weakSelf.lock()) self->pictureShrunk_ = true;
        ui::View::animate(
            kShrinkDuration, 0, ui::AnimationOptions::CurveEaseOut,
            [weakPlayer, weakLayer, frame] {
                auto host = weakPlayer.lock();
                if (auto l = weakLayer.lock()) setPictureFrame(host, *l, frame);
                if (host) host->view()->setBackgroundColor(gfx::Color::clear());
            },
            [weakChain](bool) {
                // The finished flag is ignored: an interrupted animation still starts the
                // countdown.
                if (auto chainController = weakChain.lock()) chainController->startCountdown();
            });
    });
}

// Compact clears the backgrounds so that the overlay behind the player shows through; the full
// view puts black back.
void VLPlaybackViewController::setCastingInformationCompact(
    bool compact, const std::shared_ptr<ExternalPlaybackInformationPanel>& panel,
    std::function<void()> completion) {
    const auto colour = compact ? gfx::Color::clear() : gfx::Color::black();
    view()->setBackgroundColor(colour);
    if (playerController_) playerController_->view()->setBackgroundColor(colour);
    // Without a panel the completion does not run, so a caller whose next step depends on it
    // checks for the panel first.
    if (panel) panel->setCompactView(compact, std::move(completion));
}

// The completion also runs, with false, when there is no picture to grow, so the caller can finish
// its return. Without a layer that happens before this method returns; otherwise it comes on a
// later turn.
void VLPlaybackViewController::animatePlayerFullscreenWithCompletion(
    std::function<void(bool finished)> completion) {
    auto layer = videoLayerOf(playerController_);
    if (!layer) {
        if (completion) completion(false);
        return;
    }
    std::weak_ptr<VLVideoPlayerController> weakPlayer = playerController_;
    std::weak_ptr<ui::Layer> weakLayer = layer;
    fnd::dispatchMain([weakPlayer, weakLayer, completion] {
        auto l = weakLayer.lock();
        if (!l) {
            if (completion) completion(false);
            return;
        }
        l->setBorderWidth(0);
        const auto screen = fnd::Device::current().mainScreenBounds();
        ui::View::animate(
            kReturnDuration, 0, ui::AnimationOptions::CurveEaseOut,
            [weakPlayer, weakLayer, screen] {
                // The player is locked again inside the animation block because it may have been
                // released since the block was queued. Without it the drawn layer is framed
                // directly.
                auto p = weakPlayer.lock();
                if (auto video = weakLayer.lock())
                    setPictureFrame(p, *video, {screen.x, screen.y, screen.width, screen.height});
                if (p) {
                    p->view()->setBackgroundColor(gfx::Color::black());
                    p->becomeFirstResponder();
                }
            },
            [completion](bool finished) {
                if (completion) completion(finished);
            });
    });
}

// Gives the screen back to the player. The chain-play focus is kept until the picture or panel has
// finished moving, and only then is the player primary again.
void VLPlaybackViewController::returnFromChainPlay() {
    // A return asked for again while one is under way (the receiver confirming the user's own
    // dismissal) adds nothing: its later completion would end a chain play begun in between.
    if (!chainPlayFocus() || returningFromChainPlay_) return;
    // Cleared before the picture grows, or viewDidLayoutSubviews could pull it back into the
    // corner.
    pictureShrunk_ = false;
    if (auto chain = chainPlayController()) chain->stopCountdown();
    view()->setBackgroundColor(gfx::Color::black());
    if (playerController_) playerController_->view()->setBackgroundColor(gfx::Color::black());
    std::weak_ptr<VLPlaybackViewController> weak = fnd::sharedSelf(this);
    // Only this turn's return finishes: a cue that has folded the player again since ends it.
    const auto turn = ++chainPlayTurn_;
    if (!receiverConnected()) {
        // Set before the call, because without a layer the completion runs inside it and clears
        // the flag again.
        returningFromChainPlay_ = true;
        animatePlayerFullscreenWithCompletion([weak, turn](bool) {
            auto self = weak.lock();
            // If this return is turn 5 and a new cue shrinks the player as turn 6, the late
            // completion still holds 5 and stops here, leaving the new chain play its focus.
            if (!self || self->chainPlayTurn_ != turn) return;
            self->returningFromChainPlay_ = false;
            self->setChainPlayFocus(false);
            self->controlsFolded_ = false;
            if (auto& player = self->playerController_) {
                player->setNavigationBarElementHidden(false);
                player->setLoadingIndicatorHidden(true);
                player->setIsPrimaryViewController(true);
            }
        });
        return;
    }
    auto panel = playerController_ ? playerController_->airplayInformationPanel() : nullptr;
    // Without a panel there is nothing to unfold: the player is primary again at once, so its
    // controls, the cast button and Done are reachable.
    if (!panel) {
        setChainPlayFocus(false);
        if (playerController_) {
            if (auto button = playerController_->castButtonView()) button->setHidden(false);
            playerController_->setIsPrimaryViewController(true);
            unfoldControls();
        }
        return;
    }
    // Set before the dispatch, so a second request made while the block is waiting is turned away
    // at the top.
    returningFromChainPlay_ = true;
    fnd::dispatchMain([weak, panel, turn] {
        auto self = weak.lock();
        if (!self || self->chainPlayTurn_ != turn) return;
        self->setCastingInformationCompact(false, panel, [weak, turn] {
            auto container = weak.lock();
            // Checked a second time because unfolding takes time, and a cue may have started a new
            // turn since the check before it.
            if (!container || container->chainPlayTurn_ != turn) return;
            container->returningFromChainPlay_ = false;
            container->setChainPlayFocus(false);
            if (auto& player = container->playerController_) {
                if (auto button = player->castButtonView()) button->setHidden(false);
                player->setIsPrimaryViewController(true);
                container->unfoldControls();
            }
        });
    });
}

// The countdown began without a receiver and a receiver connected before the return: the return's
// receiver way gives back the controls and taps the shrink put away (else the player, primary again,
// had no seek bar or play/pause and no tap to show its controls once they hid, for good).
void VLPlaybackViewController::unfoldControls() {
    // Reads and clears the flag in one step, so the controls are given back once per shrink and a
    // call without a shrink before it changes nothing.
    if (!std::exchange(controlsFolded_, false) || !playerController_) return;
    playerController_->setNavigationBarElementHidden(false);
}

// The user's own dismissal: the receiver is told first, then the screen goes back. If the
// receiver's confirmation arrives during that return, returnFromChainPlay ignores it.
void VLPlaybackViewController::dismissChainPlay() {
    if (!chainPlayFocus()) return;
    if (receiverConnected()) VLAppEnvironment::current().castManager()->dismissChainPlay();
    returnFromChainPlay();
}

void VLPlaybackViewController::handlePlayerTap(ui::GestureRecognizer&) {
    if (receiverConnected()) return;
    if (!chainPlayFocus()) {
        dismissContainer();
        return;
    }
    dismissChainPlay();
}

// Outside chain play the touch is refused, so the overlay's recognizer does not react to taps
// during ordinary playback.
bool VLPlaybackViewController::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch&) {
    return chainPlayFocus();
}

// ---- Casting events ----

bool VLPlaybackViewController::chromecastPlayerReachedEnd() {
    // Passed on only while a receiver is connected; the answer is true either way.
    if (chainPlayController() && receiverConnected()) chainPlayController()->castingPlayerReachedEnd();
    return true;
}

// Start-from-beginning is cleared so that playback after the cast can resume at the position
// reached instead of at zero. The return picks its way by whether a receiver still counts as
// connected at that moment.
bool VLPlaybackViewController::chromecastDidDisconnect() {
    if (!playerController_) return true;
    playerController_->setStartFromBeginning(false);
    returnFromChainPlay();
    view()->layoutIfNeeded();
    return true;
}

// Here the receiver is asked to close its chain play as well as the screen being given back.
bool VLPlaybackViewController::chromecastChainPlayShouldDismiss() {
    if (chainPlayController() && receiverConnected()) {
        VLAppEnvironment::current().castManager()->dismissChainPlay();
        returnFromChainPlay();
    }
    return true;
}

// Here the receiver has already closed its chain play, so nothing is sent to it and only the local
// return runs.
bool VLPlaybackViewController::chromecastChainPlayDidDismiss() {
    if (chainPlayController() && receiverConnected()) returnFromChainPlay();
    return true;
}

// Follows the receiver's title: an empty guid ends playback, the current title's guid changes
// nothing, and another one is looked up in the store and given new children.
bool VLPlaybackViewController::chromecastDidUpdateAssetItemWithGUID(const std::string& guid) {
    if (guid.empty()) {
        killChildren();
        dismissContainer();
        return true;
    }
    // Without this, a repeated report of the same title would tear down and rebuild the player
    // each time.
    if (currentItem() && currentItem()->guid() == guid) return true;
    std::shared_ptr<VLItem> item;
    // Without a registered service the item stays null and takes the same way out as a title that
    // was not found.
    if (auto service = VLCoreDataService::registeredService()) {
        item = fnd::valueOrLogged(
            VLItem::fetchFirstByAttribute(*service->mainContext(), VLItemAttributes::guid, guid),
            "the receiver's title");
    }
    // A title the store does not hold closes playback as a cleared title does, instead of leaving a
    // container without a player.
    if (!item) {
        setCurrentItem(nullptr);
        killChildren();
        dismissContainer();
        return true;
    }
    // The item is switched before the rebuild, the same order playNextEpisode keeps while casting.
    setCurrentItem(item);
    reinitializeChildrenForPlayback();
    return true;
}

// ---- Application activity ----

void VLPlaybackViewController::pauseView() {
    // Outside chain play there is no countdown on screen to hold, so nothing is stopped.
    if (chainPlayFocus())
        if (auto chain = chainPlayController()) chain->stopCountdown();
}

// Starts the countdown without the resetTimer call that a new cue makes, since this is the same
// chain play going on.
void VLPlaybackViewController::resumeView() {
    if (chainPlayFocus())
        if (auto chain = chainPlayController()) chain->startCountdown();
}

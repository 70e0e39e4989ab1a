/*
 * Runs a screen's casting controls from the calls the screen makes. A known receiver puts the
 * button on the bar and leads on to the introduction, which may have to wait on one of two flags;
 * screenDidAppear and fullScreenModalDismissed each read one of them and try again. The casting
 * bar follows the manager's state on its own path. The manager is looked up anew at each step and
 * tested for null, so none of these steps relies on an earlier one having found it.
 */
#include "ScreenKit/VLContentScreenCast.h"

#include <algorithm>

#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastIntroductionViewController.h"
#include "GoogleCast/VLCastManager.h"
#include "ScreenKit/VLContentDrawer.h"
#include "ScreenKit/VLRootViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/UserDefaults.h"
#include "ui/BarButtonItem.h"
#include "ui/DrawerController.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/NibLoading.h"

namespace {

// The button is recognised by the type of the item's custom view, so it is found whoever added it.
// An empty slot or an item without a custom view counts as no match.
bool holdsCastButton(const std::shared_ptr<ui::BarButtonItem>& item) {
    return item && std::dynamic_pointer_cast<VLCastButton>(item->customView()) != nullptr;
}

std::shared_ptr<VLCastManager> castManager() {
    return VLAppEnvironment::current().castManager();
}

// The screen must already be owned by a shared_ptr, since shared_from_this throws otherwise; this
// rules out calls from its constructor.
std::shared_ptr<VLRootViewController> strongSelf(VLRootViewController& screen) {
    return std::static_pointer_cast<VLRootViewController>(screen.shared_from_this());
}

}  // namespace

// Without a manager or a device, the pending introduction is dropped before the screen's hook
// runs, so a later dismissal of the start-up screens does not offer it.
void VLContentScreenCast::deviceAvailable(VLRootViewController& screen) {
    auto manager = castManager();
    if (!manager || !manager->devicesExist()) {
        showIntroductionAfterLoad_ = false;
        screen.noCastDevicesAvailble();
        return;
    }
    auto item = screen.navigationItem();
    auto items = item->rightBarButtonItems();
    // The test makes repeated calls harmless: a bar that already holds a cast button gets no
    // second one.
    if (std::none_of(items.begin(), items.end(), holdsCastButton)) {
        castButton_ = ui::View::create<VLCastButton>({{0, 0}, {44, 44}});
        castButton_->addTarget(strongSelf(screen), &VLRootViewController::castButtonPressed,
                               ui::ControlEvents::TouchUpInside);
        auto castItem = ui::BarButtonItem::createWithCustomView(castButton_);
        // Tablet: rightmost; phone: left of the search button, or alone.
        auto at = isPad() || items.empty() ? items.begin() : items.begin() + 1;
        // The list is a local copy, so the bar changes only when it is set back. On a phone with
        // [search, other] the result is [search, cast, other].
        items.insert(at, castItem);
        item->setRightBarButtonItems(items);
    }
    // Lays the bar out now because showIntroduction reads the button's frame to aim at it.
    if (auto navigation = screen.navigationController()) navigation->navigationBar()->layoutIfNeeded();
    showIntroduction(screen);
}

void VLContentScreenCast::removeButton(VLRootViewController& screen) {
    auto items = screen.navigationItem()->rightBarButtonItems();
    std::erase_if(items, holdsCastButton);
    screen.navigationItem()->setRightBarButtonItems(items);
}

void VLContentScreenCast::showIntroduction(VLRootViewController& screen) {
    auto& defaults = fnd::UserDefaults::standard();
    if (defaults.boolForKey(kVTLMChromecastIntroDisplayed)) return;
    auto drawer = VLContentDrawer::of(screen);
    bool fullScreenModal = drawer && drawer->isDisplayingFullScreenModal();
    // These obstacles set the flag that fullScreenModalDismissed reads. They are tested before the
    // window, so a screen that is both covered and off screen waits for the dismissal.
    if (screen.presentedViewController() || fullScreenModal || !screen.canShowCastIntro() ||
        !std::dynamic_pointer_cast<ui::NavigationController>(screen.parentViewController()) || !castButton_) {
        showIntroductionAfterLoad_ = true;
        return;
    }
    if (!screen.isViewLoaded() || !screen.view()->window()) {
        showIntroductionOnAppear_ = true;
        return;
    }
    showIntroductionOnAppear_ = false;

    if (const auto& factory = VLAppEnvironment::current().factories().transparentTransition)
        modalTransition_ = factory(screen.theme());
    auto intro = ui::ViewController::create<VLCastIntroductionViewController>();
    auto frame = castButton_->frame();
    // The frame is in the coordinates of the button's superview, so the conversion below starts
    // there. A 44 by 44 button at the origin gives (30, 22): its middle, moved 8 to the right.
    gfx::Point center{frame.midX() + 8.0, frame.midY()};
    if (auto from = castButton_->superview()) {
        center = from->convertPointToView(center, screen.view()->superview());
    }
    intro->setCastIconCenterPoint(center);
    intro->setTransitioningDelegate(
        std::static_pointer_cast<ui::ViewControllerTransitioningDelegate>(strongSelf(screen)));
    intro->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    showIntroductionAfterLoad_ = false;
    // A button that has no place on screen yet cannot be pointed at: offer the introduction again later.
    if (center.x == 0 && center.y == 0) {
        defaults.setInteger(kVTLMChromecastIntroDisplayed, 0);
        (void)defaults.synchronize();
        return;
    }
    screen.presentViewController(intro, true);
    // Stored once it is shown: a presentation that was refused leaves it to a later screen.
    if (intro->presentingViewController()) {
        defaults.setInteger(kVTLMChromecastIntroDisplayed, 1);
        (void)defaults.synchronize();
    }
}

void VLContentScreenCast::screenDidAppear(VLRootViewController& screen) {
    if (showIntroductionOnAppear_) showIntroduction(screen);
}

// Goes back through the screen's own hook instead of straight to showIntroduction, so overrides
// take part and the receiver is checked again.
void VLContentScreenCast::fullScreenModalDismissed(VLRootViewController& screen) {
    if (showIntroductionAfterLoad_) screen.castDeviceAvailable();
}

void VLContentScreenCast::updateForCastState(VLRootViewController& screen) {
    auto manager = castManager();
    auto state = manager ? manager->castState() : VLCastState::Idle;
    // The states are ordered: anything below Casting takes the bar down, and a missing manager
    // counts as Idle. Resetting the pointer lets the next cast build a new bar.
    if (state < VLCastState::Casting) {
        if (castBar_) {
            castBar_->removeFromSuperviewAdjustingScrollView(screen.castAdjustScrollView());
            castBar_.reset();
            if (screen.isViewLoaded()) screen.view()->setNeedsLayout();
        }
    } else if (state == VLCastState::Casting) {
        // The test on castBar_ keeps repeated state updates from stacking a second bar.
        if (screen.canShowCastBar() && !castBar_ && manager->isCasting()) {
            castBar_ = ui::loadInstanceFromNib<VLCastBar>(VLCastBar::kNibName);
            if (!castBar_) castBar_ = ui::View::create<VLCastBar>();
            castBar_->setTranslatesAutoresizingMaskIntoConstraints(false);
            castBar_->attachToSuperView(screen.view(), screen.castAdjustScrollView());
            castBar_->setCastManager(manager);
            // The screen owns this component and so the bar; a strong target here would close a
            // cycle and keep both alive.
            std::weak_ptr<VLRootViewController> weak = strongSelf(screen);
            castBar_->tapGestureRecognizer()->addTarget(weak, &VLRootViewController::castBarTapped);
            screen.view()->setNeedsLayout();
        }
    }
}

void VLContentScreenCast::displayPlaybackControls(VLRootViewController& screen) {
    std::weak_ptr<VLRootViewController> weak = strongSelf(screen);
    // May run only after the dismissal has finished, so the screen, the manager and the item are
    // all looked up at that time, and nothing opens if one is gone. The navigator is asked first;
    // the screen plays the item itself when there is no navigator or it declines.
    auto openPlayer = [weak] {
        auto self = weak.lock();
        auto manager = castManager();
        if (!self || !manager || !manager->currentCastingItem()) return;
        const auto& navigator = self->navigator();
        if (!navigator || !navigator->playCastItem(manager->currentCastingItem()))
            self->playCatalogItem(manager->currentCastingItem(), nullptr, nullptr);
    };
    // On a phone the device sheet is presented over the screen: it goes first.
    if (!isPad() && screen.presentedViewController()) {
        screen.dismissViewControllerAnimated(true, openPlayer);
    } else {
        openPlayer();
    }
}

/*
 * Ties a content screen to one search controller, built once and reused for each presentation. A
 * button press wraps that controller in navigation and presents it; its delegate calls come back
 * here to close it or pass on the chosen item. The screen is reached through a weak reference, so
 * code that needs it locks it first and does nothing, or answers 0, once it is gone.
 */
#include "ScreenKit/VLSearchPresenter.h"

#include "ScreenKit/VLRootViewController.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/NavigationController.h"
#include "ui/Transitioning.h"

std::shared_ptr<VLSearchPresenter> VLSearchPresenter::attach(
    const std::shared_ptr<VLRootViewController>& contentScreen) {
    auto searchItem = VLAppEnvironment::current().searchItem();
    if (!contentScreen || !searchItem) return nullptr;
    // Shared ownership is needed here: selectedSearchItem calls weak_from_this, which yields an
    // empty pointer for an object no shared_ptr owns.
    auto presenter = std::make_shared<VLSearchPresenter>();
    presenter->contentScreen_ = contentScreen;
    auto search = ui::ViewController::create<VLSearchViewController>();
    search->setItem(searchItem);
    search->setTheme(contentScreen->theme());
    search->setDelegate(presenter);
    presenter->searchController_ = search;
    // The screen keeps the presenter; the presenter holds the screen weakly.
    contentScreen->setSearchPresenter(presenter);
    return presenter;
}

void VLSearchPresenter::searchButtonPressed() {
    auto screen = contentScreen_.lock();
    // A second press while the screen is already presenting something is ignored, so the search
    // controller is not pulled out of a navigation controller still on show.
    if (!screen || !searchController_ || screen->presentedViewController()) return;
    // A new navigation controller each time; the one of an earlier presentation lets go first.
    if (searchController_->parentViewController()) searchController_->removeFromParentViewController();
    auto navigation = ui::NavigationController::create(searchController_);
    if (auto animator = std::dynamic_pointer_cast<ui::ViewControllerTransitioningDelegate>(screen))
        navigation->setTransitioningDelegate(animator);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    screen->presentViewController(navigation, true);
}

void VLSearchPresenter::searchCancelled() {
    if (isPad()) return;  // the overlay has closed itself
    if (auto screen = contentScreen_.lock()) screen->dismissViewControllerAnimated(true);
}

void VLSearchPresenter::selectedSearchItem(const std::shared_ptr<VLItem>& item) {
    if (isPad()) {
        if (navigateAction) navigateAction(item);
        return;
    }
    auto screen = contentScreen_.lock();
    if (!screen) return;
    std::weak_ptr<VLSearchPresenter> weak = weak_from_this();
    // The completion holds the item strongly but the presenter weakly, so a pending dismissal does
    // not prolong the presenter's life. navigateAction is read when the completion runs, not when
    // the item is chosen.
    screen->dismissViewControllerAnimated(true, [weak, item] {
        auto self = weak.lock();
        if (self && self->navigateAction) self->navigateAction(item);
    });
}

double VLSearchPresenter::searchBoxVerticalOffsetForIpad() const {
    auto screen = contentScreen_.lock();
    return screen ? screen->searchBoxVerticalOffsetForIpad() : 0;
}

/*
 * Sets up the screen for leaving kids mode: its theme, its PIN entry view, a fixed preferred size
 * and a delegate that is told when the user cancels. Both ways of initialising give the screen the
 * shared kids theme and the size, and buildWithTheme then puts the caller's theme in place.
 */
#include "Sections/KidsMode/KidsModeExitViewController.h"

#include "Theme/KidsModeTheme.h"
#include "Theme/Theme.h"
#include "Views/VLActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"

std::shared_ptr<KidsModeExitViewController> KidsModeExitViewController::buildWithTheme(
    std::shared_ptr<Theme> theme, const std::shared_ptr<FinishedDelegate>& finishedDelegate) {
    auto screen = ui::ViewController::create<KidsModeExitViewController>();
    // Comes after create, so it replaces the theme set during initialisation. The PIN entry view
    // is built with the same theme, which keeps the two alike.
    screen->setTheme(theme);
    screen->setPinEntryView(PINEntryView::build(theme));
    screen->setFinishedDelegate(finishedDelegate);
    return screen;
}

void KidsModeExitViewController::initWithNibName(std::optional<std::string> nibName,
                                                 const std::shared_ptr<fnd::Bundle>& bundle) {
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeExitViewController::initWithCoder() {
    ui::ViewController::initWithCoder();
    theme_ = KidsModeTheme::singleton();
    setupPreferredContentSize();
}

void KidsModeExitViewController::setupPreferredContentSize() {
    setPreferredContentSize(kPreferredContentSize);
}

void KidsModeExitViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
}

void KidsModeExitViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
}

void KidsModeExitViewController::pinFilledWithText(const std::string&) {}

void KidsModeExitViewController::cancelButtonPressed() {
    // The delegate is held weakly; once it is gone, pressing cancel has no effect here.
    if (auto delegate = finishedDelegate_.lock()) delegate->didCancelWithViewController(shared_from_this());
}

void KidsModeExitViewController::forgotPINButtonPressed() {}

std::shared_ptr<VLActivityDisplayable> KidsModeExitViewController::activityIndicator() {
    return activityIndicator_;
}

double KidsModeExitViewController::backOffRemaining() const {
    return 0;
}

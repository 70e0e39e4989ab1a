/*
 * Shows an alert in its own window and reports to its delegate how it was closed. show() builds
 * the subviews, puts the view in a new window and hands that window to AlertRegistry to hold. A
 * tap hides the window and leaves the registry at once, then posts dismiss() to the main loop,
 * while dismissal from code calls dismiss() directly. visible_ stays set until dismiss() clears
 * it, and dismissing_ covers the gap between tap and dismissal.
 */
#include "ui/AlertView.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/Window.h"
#include "ui/detail/AlertViews.h"

namespace ui {

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             const std::shared_ptr<AlertViewDelegate>& delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    auto alert = View::create<AlertView>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->delegate_ = delegate;
    // Presence counts, not content: an empty string still makes a cancel button at 0. Without one,
    // cancelIndex_ stays -1 and the other buttons start at 0.
    if (cancelButtonTitle) {
        alert->cancelIndex_ = 0;
        alert->buttons_.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& other : otherButtonTitles) alert->buttons_.push_back(std::move(other));
    return alert;
}

int AlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    return static_cast<int>(buttons_.size()) - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const {
    // With buttons {"Cancel", "OK"} and cancel at 0 this gives 1; with no cancel button it gives
    // 0; with the cancel button alone, -1.
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_) return i;
    }
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    // Each call makes new fields, even for the same style, so text typed in the old ones is
    // dropped. build() puts them in the box when show() runs.
    fields_.clear();
    auto add = [this](bool secure, std::string placeholder) {
        auto field = View::create<AlertTextField>();
        field->setSecureTextEntry(secure);
        field->setPlaceholder(std::move(placeholder));
        fields_.push_back(field);
    };
    switch (style) {
        case AlertViewStyle::Default:
            break;
        case AlertViewStyle::SecureTextInput:
            add(true, {});
            break;
        case AlertViewStyle::PlainTextInput:
            add(false, {});
            break;
        case AlertViewStyle::LoginAndPasswordInput:
            add(false, "Login");
            add(true, "Password");
            break;
    }
}

std::shared_ptr<AlertTextField> AlertView::textFieldAtIndex(std::size_t index) const {
    if (index >= fields_.size()) {
        VLOG_ERROR("textFieldAtIndex ", index, ": the alert view has ", fields_.size(), " text fields");
        return nullptr;
    }
    return fields_[index];
}

void AlertView::build() {
    // A copy, since removing a subview changes the list being walked. Clearing first lets an alert
    // be shown again without doubling its content.
    auto old = subviews();
    for (const auto& sub : old) sub->removeFromSuperview();
    auto host = View::create<detail::AlertHostView>(bounds());
    auto box = View::create<detail::AlertBoxView>();
    box->setKind("Alert");
    if (!title_.empty()) {
        auto label = View::create<detail::AlertTextView>();
        label->configure("AlertTitle", title_);
        box->addSubview(label);
    }
    if (!message_.empty()) {
        auto label = View::create<detail::AlertTextView>();
        label->configure("AlertMessage", message_);
        box->addSubview(label);
    }
    for (const auto& field : fields_) box->addSubview(field);
    // The button's action lives inside this view's own subtree, so a strong pointer there would be
    // a cycle that keeps the alert alive for good.
    std::weak_ptr<View> weak = weak_from_this();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto button = View::create<detail::AlertButtonView>();
        button->configure({buttons_[i], buttonRole(i), false, {}, [weak, i] {
                               if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                                   self->tapButton(i);
                           }});
        box->addSubview(button);
    }
    host->setBox(box, detail::AlertLook::Alert);
    addSubview(host);
}

std::shared_ptr<View> AlertView::onScreenView() const {
    // The const cast is needed because the interface is const but hands out a view that callers
    // may change.
    if (!visible_) return nullptr;
    // Shown, it is its own view over the page.
    return std::const_pointer_cast<AlertView>(fnd::sharedSelf(this));
}

AlertButtonRole AlertView::buttonRole(std::size_t index) const {
    // With cancelIndex_ at -1 no button matches, so all are Default; this class reports no
    // Destructive role.
    return static_cast<int>(index) == cancelIndex_ ? AlertButtonRole::Cancel : AlertButtonRole::Default;
}

void AlertView::layoutSubviews() {
    View::layoutSubviews();
    // The host made by build() fills the whole alert, which itself fills the window.
    for (const auto& sub : subviews()) sub->setFrame(bounds());
}

void AlertView::show() {
    if (visible_) return;
    auto self = fnd::sharedSelf(this);
    // Called before build(), so a title, button or text field the delegate changes here is still
    // drawn.
    if (auto d = delegate()) d->willPresentAlertView(*this);
    auto window = Window::create();
    window->setWindowLevel(kWindowLevelAlert);
    build();
    setFrame(window->bounds());
    setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    window->addSubview(self);
    layoutIfNeeded();
    window->setHidden(false);
    window_ = window;
    visible_ = true;
    dismissing_ = false;
    // window_ is only a weak pointer and the local one ends with this method; the registry's copy
    // keeps the window up.
    AlertRegistry::shared().push(self, window);
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    // Posted so that show() returns before the delegate hears of it. The weak pointer and the
    // visible_ check drop the call if the alert was dismissed meanwhile.
    fnd::RunLoop::main().post([weak = std::weak_ptr<AlertView>(self)] {
        auto alert = weak.lock();
        if (!alert || !alert->visible_) return;
        if (auto d = alert->delegate()) d->didPresentAlertView(*alert);
    });
}

bool AlertView::tapButton(std::size_t index) {
    if (!visible_ || dismissing_ || index >= buttons_.size()) return false;
    // Refuses a second tap before the posted dismissal runs, so the delegate hears of one click.
    dismissing_ = true;
    // Taken before remove(), which may release the last other owner; the posted call then carries
    // the alert through to the end of dismiss().
    auto self = fnd::sharedSelf(this);
    int buttonIndex = static_cast<int>(index);
    if (auto window = window_.lock()) window->setHidden(true);
    AlertRegistry::shared().remove(this);  // lets the window go
    fnd::RunLoop::main().post([self, buttonIndex] { self->dismiss(buttonIndex, true); });
    return true;
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    if (!visible_) return;
    // Keeps the alert alive through the direct dismiss() below, once the registry has let go. The
    // delegate has been told by the time this method returns.
    auto self = shared_from_this();
    dismissing_ = true;
    if (auto window = window_.lock()) window->setHidden(true);
    AlertRegistry::shared().remove(this);
    dismiss(buttonIndex, false);
}

void AlertView::dismiss(int buttonIndex, bool clicked) {
    // Locked once, so the same delegate gets every call even if it is replaced or released by its
    // owner midway.
    auto d = delegate();
    if (clicked && d) d->clickedButtonAtIndex(*this, buttonIndex);
    if (d) d->willDismissWithButtonIndex(*this, buttonIndex);
    removeFromSuperview();
    window_.reset();
    // Reset before the last delegate call, so didDismissWithButtonIndex may call show() again;
    // until here show() returns at once.
    visible_ = false;
    dismissing_ = false;
    if (d) d->didDismissWithButtonIndex(*this, buttonIndex);
}

}  // namespace ui

/*
 * Holds an alert's actions and text fields, builds their views once in loadView, and carries a
 * choice from a button to its action's handler. A tap, from a button or through OnScreenAlert,
 * goes through tapButton, which sets dismissing_, takes the alert off the registry and passes the
 * action to dismiss; cancelling a popover takes the same path with no action. dismissing_ bars a
 * second choice until viewDidDisappear clears it. The text field edits at the end of its text only
 * and asks its window whether it has the caret.
 */
#include "ui/AlertController.h"

#include <algorithm>
#include <cmath>

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "graphics/DrawingContext.h"
#include "graphics/TextLayout.h"
#include "ui/Event.h"
#include "ui/Responder.h"
#include "ui/ScreenUpdates.h"
#include "ui/Window.h"
#include "ui/detail/AlertViews.h"
#include "ui/detail/Outline.h"

namespace ui {

// ---- AlertAction ----

std::shared_ptr<AlertAction> AlertAction::create(std::string title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

AlertAction::AlertAction(std::string title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

void AlertAction::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The button reads isEnabled through a closure set up in loadView, so a fresh screen update is
    // enough and no view has to be told.
    setScreenNeedsUpdate();
}

// ---- AlertTextField ----

namespace {

constexpr double kFieldTextInset = 6;
constexpr double kCaretWidth = 2;

std::string bulletsFor(const std::string& text) {
    std::string bullets;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character gives
        // one bullet however many bytes it takes: "é" is C3 A9, and only C3 counts.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) bullets += "\u2022";
    }
    return bullets;
}

}  // namespace

void AlertTextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void AlertTextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void AlertTextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

void AlertTextField::insertText(const std::string& text) {
    // There is no caret position to insert at: typing goes at the end, which is also where
    // deleteBackward removes and drawRect puts the caret.
    text_ += text;
    setNeedsDisplay();
}

void AlertTextField::deleteBackward() {
    if (text_.empty()) return;
    // One character: the continuation bytes, then the lead byte.
    while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
    // For "é" (C3 A9) the loop has dropped A9 and this drops C3. A combining mark is a code point
    // of its own, so it goes without its base letter.
    if (!text_.empty()) text_.pop_back();
    setNeedsDisplay();
}

bool AlertTextField::becomeFirstResponder() {
    // The claim can be refused, and the caller is told; viewDidAppear relies on this to know
    // whether the caret really moved.
    if (!claimFirstResponder(*this)) return false;
    setNeedsDisplay();
    return true;
}

bool AlertTextField::resignFirstResponder() {
    releaseFirstResponder(*this);
    setNeedsDisplay();
    return true;
}

void AlertTextField::touchesEnded(const TouchList& touches, const Event*) {
    if (touches.empty()) return;
    auto self = shared_from_this();
    // A touch that began in the field but ended outside it leaves the caret where it was.
    if (pointInside(touches.front()->locationInView(self))) becomeFirstResponder();
}

// A white field with a hairline border; the text (bullets for secure entry) or the placeholder in
// grey, and the caret after the text while it takes typing. Text wider than the field shows its end.
void AlertTextField::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return;
    const gfx::Rect b = bounds();
    // One device pixel in points, 0.5 at scale 2. The lower bound of 1 keeps a zero scale from
    // dividing by zero. Insetting the border by half of this keeps the whole stroke inside the
    // bounds.
    const double pixel = 1 / std::max(context->scale(), 1.0);
    context->setFillColor(gfx::Color::white());
    context->fillRect(b);
    context->setStrokeColor(isFirstResponder() ? detail::alertstyle::tint() : detail::alertstyle::hairline());
    context->setLineWidth(pixel);
    context->strokeRect(b.insetBy(pixel / 2, pixel / 2));

    const gfx::Font font = detail::alertstyle::fieldFont();
    const bool empty = text_.empty();
    const std::string shown = empty ? placeholder_ : (secure_ ? bulletsFor(text_) : text_);
    const gfx::Rect area = b.insetBy(kFieldTextInset, 0);
    const double lineHeight = std::ceil(font.lineHeight());
    const double y = area.minY() + std::floor((area.height() - lineHeight) / 2);
    // The placeholder counts as no width, so the caret of an empty field stands at its start and
    // not after the placeholder.
    const double width = empty ? 0 : font.widthOfText(shown);
    const double room = area.width() - kCaretWidth - 1;
    // The room leaves space for the caret and a one-point gap. In a field 150 wide the area is 138
    // and the room 135; text 200 wide starts 65 points left of the area, so its end and the caret
    // stay in view.
    const double x = width > room ? area.minX() + room - width : area.minX();
    context->save();
    // Text shifted to the left would otherwise be drawn over the border and outside the field.
    context->clipToRect(area);
    if (!shown.empty()) {
        gfx::TextLayoutOptions options;
        options.maxLines = 1;
        options.lineBreakMode = gfx::LineBreakMode::Clip;
        options.defaultFont = font;
        options.defaultColor = empty ? gfx::Color::fromWhite(0, 0.3) : gfx::Color::black();
        context->drawText(gfx::AttributedString(shown), {x, y, font.widthOfText(shown) + 1, lineHeight},
                          options);
    }
    if (isFirstResponder()) {
        context->setFillColor(detail::alertstyle::tint());
        context->fillRect({std::round(x + width + 1), y, kCaretWidth, lineHeight});
    }
    context->restore();
}

bool AlertTextField::isFirstResponder() const {
    // The window alone knows who has the caret, so there is no flag here to keep in step; a field
    // outside a window never has it.
    auto window = std::dynamic_pointer_cast<const Window>(this->window());
    return window && window->firstResponder().get() == this;
}

std::optional<std::string> AlertTextField::descriptionText() const {
    if (text_.empty()) return std::nullopt;
    if (!secure_) return text_;
    return bulletsFor(text_);
}

std::string AlertTextField::descriptionState() const {
    std::string out;
    if (text_.empty() && !placeholder_.empty()) out = "placeholder=\"" + placeholder_ + "\"";
    if (isFirstResponder()) out += out.empty() ? "editing" : " editing";
    return out;
}

// ---- AlertController ----

std::shared_ptr<AlertController> AlertController::create(std::optional<std::string> title,
                                                         std::optional<std::string> message,
                                                         AlertControllerStyle style) {
    auto alert = ViewController::create<AlertController>();
    // Without a title the controller's own is left alone; loadView gives an empty title no label.
    if (title) alert->setTitle(*title);
    alert->message_ = std::move(message);
    alert->style_ = style;
    alert->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    alert->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    return alert;
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (!action) return;
    if (action->style() == AlertActionStyle::Cancel) {
        // Buttons are indexed by position in this list, so a refused action must leave it
        // unchanged. A null action is dropped before this, which lets the other methods use the
        // entries unchecked.
        for (const auto& existing : actions_) {
            if (existing->style() == AlertActionStyle::Cancel) {
                VLOG_ERROR("an alert controller can have only one cancel action; \"", action->title(),
                           "\" refused");
                return;
            }
        }
    }
    actions_.push_back(action);
}

void AlertController::setPreferredAction(std::shared_ptr<AlertAction> action) {
    // The action must have been added first. Null passes the check and clears the preference.
    if (action && std::find(actions_.begin(), actions_.end(), action) == actions_.end()) {
        VLOG_ERROR("the preferred action must be one of the alert's actions");
        return;
    }
    preferredAction_ = std::move(action);
}

void AlertController::addTextFieldWithConfigurationHandler(
    std::function<void(AlertTextField&)> configurationHandler) {
    if (style_ != AlertControllerStyle::Alert) {
        VLOG_ERROR("text fields can only be added to an alert controller of the alert style");
        return;
    }
    auto field = View::create<AlertTextField>();
    // The handler sets the field up before it joins the list and before it has a window, so it
    // cannot give it the caret here; viewDidAppear does that for the first field.
    if (configurationHandler) configurationHandler(*field);
    textFields_.push_back(field);
}

void AlertController::setPopoverSource(const std::shared_ptr<View>& view, std::optional<gfx::Rect> rect) {
    popoverSourceView_ = view;
    popoverSourceRect_ = rect;
    // With the view already loaded, the host is told directly; otherwise loadView hands over the
    // stored source.
    if (auto host = std::dynamic_pointer_cast<detail::AlertHostView>(viewIfLoaded()))
        host->setPopoverSource(view, rect);
}

// Title, message, fields and actions are read once, here. Anything added or changed after the view
// has loaded does not reach the box, except an action's enabled state, which its button asks for
// through a closure.
void AlertController::loadView() {
    // The box places and scrolls its own content: the bars' insets are not for it.
    setAutomaticallyAdjustsScrollViewInsets(false);
    auto b = fnd::Device::current().mainScreenBounds();
    auto host = View::create<detail::AlertHostView>({0, 0, b.width, b.height});
    host->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    auto box = View::create<detail::AlertBoxView>();
    box->setKind(style_ == AlertControllerStyle::Alert ? "Alert" : "ActionSheet");
    if (!title().empty()) {
        auto label = View::create<detail::AlertTextView>();
        label->configure("AlertTitle", title());
        box->addSubview(label);
    }
    if (message_ && !message_->empty()) {
        auto label = View::create<detail::AlertTextView>();
        label->configure("AlertMessage", *message_);
        box->addSubview(label);
    }
    for (const auto& field : textFields_) box->addSubview(field);
    // The controller holds the view, so a strong reference in a button's closure would form a
    // cycle and keep the alert alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const auto& action = actions_[i];
        auto button = View::create<detail::AlertButtonView>();
        std::weak_ptr<AlertAction> weakAction = action;
        button->configure({action->title(), buttonRole(i), action == preferredAction_,
                           [weakAction] {
                               auto held = weakAction.lock();
                               // An action that no longer exists counts as disabled.
                               return held && held->isEnabled();
                           },
                           [weak, i] {
                               if (auto self = std::static_pointer_cast<AlertController>(weak.lock()))
                                   self->tapButton(i);
                           }});
        box->addSubview(button);
    }
    const auto look =
        style_ == AlertControllerStyle::Alert ? detail::AlertLook::Alert : detail::actionSheetLook();
    host->setBox(box, look);
    host->setPopoverSource(popoverSourceView_.lock(), popoverSourceRect_);
    host->setTappedOutside([weak] {
        if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->tappedOutside();
    });
    host->layoutIfNeeded();
    setView(host);
}

void AlertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // An alert on its way out must not go back on the stack if it appears again before it is gone.
    if (!dismissing_) {
        AlertRegistry::shared().push(fnd::sharedSelf(this));
    }
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The platform puts the caret in the first field as the alert comes up, and gives it back to the
    // page's responder when the alert goes.
    if (dismissing_ || textFields_.empty()) return;
    // Read before the field claims the caret, as afterwards the field itself would be found.
    auto before = currentFirstResponder(*view());
    // Remembered only when the field took the caret; otherwise there is nothing to give back.
    if (textFields_.front()->becomeFirstResponder()) caretBefore_ = before;
}

void AlertController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    AlertRegistry::shared().remove(this);
    // Makes the alert answer taps again if it is presented another time.
    dismissing_ = false;
    giveCaretBack();
}

// Before the action's handler runs (in the dismissal's completion), so that a handler that moves the
// caret elsewhere has the last word; not when something else took it in the meantime, nor to a view
// that was hidden, faded out, taken off the page or disabled while the alert was up.
void AlertController::giveCaretBack() {
    auto before = caretBefore_.lock();
    // Forgotten before any of the checks, so that the caret is offered back at most once per
    // appearance.
    caretBefore_.reset();
    if (!before) return;
    auto window = windowOf(*before);
    if (!window || window->firstResponder() || !before->canBecomeFirstResponder() ||
        !detail::isShown(*before))
        return;
    before->becomeFirstResponder();
}

std::vector<std::string> AlertController::buttonTitles() const {
    std::vector<std::string> titles;
    for (const auto& action : actions_) titles.push_back(action->title());
    return titles;
}

bool AlertController::isButtonEnabled(std::size_t index) const {
    return index < actions_.size() && actions_[index]->isEnabled();
}

AlertButtonRole AlertController::buttonRole(std::size_t index) const {
    if (index >= actions_.size()) return AlertButtonRole::Default;
    switch (actions_[index]->style()) {
        case AlertActionStyle::Cancel:
            return AlertButtonRole::Cancel;
        case AlertActionStyle::Destructive:
            return AlertButtonRole::Destructive;
        case AlertActionStyle::Default:
            break;
    }
    return AlertButtonRole::Default;
}

std::optional<std::size_t> AlertController::preferredButtonIndex() const {
    auto it = std::find(actions_.begin(), actions_.end(), preferredAction_);
    // Without a preferred action, or with one not in the list, no button is drawn as preferred
    // through this index.
    if (!preferredAction_ || it == actions_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - actions_.begin());
}

bool AlertController::showsPopover() const {
    return style_ == AlertControllerStyle::ActionSheet &&
           detail::actionSheetLook() == detail::AlertLook::Popover;
}

// Outside an alert a tap does nothing; outside a sheet it is the cancel button's, and a popover goes
// away even without one.
void AlertController::tappedOutside() {
    if (style_ != AlertControllerStyle::ActionSheet) return;
    // tapButton runs the cancel action's handler and refuses a disabled one. Without such a
    // button, dismissAsCancelled makes its own check and closes a popover only, so a sheet on a
    // phone stays up.
    if (auto cancel = escapeKeyButtonIndex()) {
        tapButton(*cancel);
    } else {
        dismissAsCancelled();
    }
}

bool AlertController::dismissAsCancelled() {
    if (!showsPopover() || dismissing_) return false;
    // Set before dismissing, as in tapButton, so that a tap arriving during the dismissal is
    // refused.
    dismissing_ = true;
    AlertRegistry::shared().remove(this);
    // With no action, the completion runs no handler: the application is not told of this cancel.
    dismiss(nullptr);
    return true;
}

bool AlertController::tapButton(std::size_t index) {
    // An index past the end, a disabled action and an alert already being dismissed are refused
    // with no change of state.
    if (index >= actions_.size() || !actions_[index]->isEnabled() || dismissing_) return false;
    dismissing_ = true;
    AlertRegistry::shared().remove(this);
    dismiss(actions_[index]);
    return true;
}

void AlertController::dismiss(const std::shared_ptr<AlertAction>& action) {
    // The closure shares ownership of the action, so the handler can still run if the controller
    // has gone by then.
    auto run = [action] {
        if (!action) return;
        if (const auto& handler = action->handler()) handler(action);
    };
    if (presentingViewController()) {
        dismissViewControllerAnimated(false, run);
    } else {
        // An alert that nobody presents has no dismissal to complete; posting still keeps the
        // handler from running inside the tap.
        fnd::RunLoop::main().post(run);
    }
}

}  // namespace ui

#include "ui/AlertController.h"

#include <algorithm>

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Responder.h"
#include "ui/Window.h"
#include "ui/detail/AlertViews.h"

namespace ui {

// ---- AlertAction ----

std::shared_ptr<AlertAction> AlertAction::create(std::string title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

AlertAction::AlertAction(std::string title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

// ---- AlertTextField ----

void AlertTextField::deleteBackward() {
    if (text_.empty()) return;
    // One character: the continuation bytes, then the lead byte.
    while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
    if (!text_.empty()) text_.pop_back();
}

bool AlertTextField::becomeFirstResponder() {
    return claimFirstResponder(*this);
}

bool AlertTextField::resignFirstResponder() {
    releaseFirstResponder(*this);
    return true;
}

bool AlertTextField::isFirstResponder() const {
    auto window = std::dynamic_pointer_cast<const Window>(this->window());
    return window && window->firstResponder().get() == this;
}

std::optional<std::string> AlertTextField::descriptionText() const {
    if (text_.empty()) return std::nullopt;
    if (!secure_) return text_;
    std::string bullets;
    for (char c : text_) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) bullets += "\u2022";
    }
    return bullets;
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
    if (configurationHandler) configurationHandler(*field);
    textFields_.push_back(field);
}

void AlertController::loadView() {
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
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const auto& action = actions_[i];
        std::string state;
        if (action->style() == AlertActionStyle::Cancel) state = "cancel";
        if (action->style() == AlertActionStyle::Destructive) state = "destructive";
        if (action == preferredAction_) state += state.empty() ? "preferred" : " preferred";
        auto button = View::create<detail::AlertButtonView>();
        button->configure(action->title(), state, action->isEnabled(), [weak, i] {
            if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->tapButton(i);
        });
        box->addSubview(button);
    }
    host->addSubview(box);
    box->placeIn(*host);
    setView(host);
}

void AlertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!dismissing_) {
        AlertRegistry::shared().push(fnd::sharedSelf(this));
    }
}

void AlertController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    AlertRegistry::shared().remove(this);
    dismissing_ = false;
}

std::vector<std::string> AlertController::buttonTitles() const {
    std::vector<std::string> titles;
    for (const auto& action : actions_) titles.push_back(action->title());
    return titles;
}

bool AlertController::isButtonEnabled(std::size_t index) const {
    return index < actions_.size() && actions_[index]->isEnabled();
}

bool AlertController::tapButton(std::size_t index) {
    if (index >= actions_.size() || !actions_[index]->isEnabled() || dismissing_) return false;
    dismissing_ = true;
    AlertRegistry::shared().remove(this);
    auto action = actions_[index];
    auto run = [action] {
        if (const auto& handler = action->handler()) handler(action);
    };
    if (presentingViewController()) {
        dismissViewControllerAnimated(false, run);
    } else {
        fnd::RunLoop::main().post(run);
    }
    return true;
}

}  // namespace ui

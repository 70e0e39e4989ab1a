#pragma once
// The alert controller: a title, a message and actions, shown as an alert or an action sheet by
// presenting it from a controller.
//
//   auto alert = ui::AlertController::create("Error", "A problem has occurred...",
//   ui::AlertControllerStyle::Alert); alert->addAction(ui::AlertAction::create("OK",
//   ui::AlertActionStyle::Default,
//       [weak](const auto&) { if (auto self = weak.lock()) self->retry(); }));
//   screen->presentViewController(alert, true);
//
// A tap on an action (a touch on its button, or the driver) takes the alert off the on-screen stack at
// once, dismisses it without animation and runs the action's handler in the dismissal's completion,
// on the next turn of the main loop. Actions are listed, and their buttons indexed, in the order
// added. One action may have the cancel style; a second is refused. Text fields are for the alert
// style only; the first takes the typing once the alert has appeared, and the responder it took the
// caret from has it back once the alert has gone (before the action's handler runs), when it is still
// shown in its window and can take it.
//
// Drawn as the platform draws it (ui/detail/AlertViews.h): an alert as a box in the middle of the
// dimmed page; an action sheet from the bottom of a phone, or on a tablet in a popover pointing at
// its source (setPopoverSource; centred without one), where the cancel button is not shown and a tap
// outside the popover, or Escape, cancels.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Weak.h"
#include "ui/AlertRegistry.h"
#include "ui/TextInput.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace ui {

// The platform's raw values.
enum class AlertControllerStyle : int { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle : int { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction : public std::enable_shared_from_this<AlertAction> {
  public:
    using Handler = std::function<void(const std::shared_ptr<AlertAction>& action)>;
    static std::shared_ptr<AlertAction> create(std::string title, AlertActionStyle style,
                                               Handler handler = {});
    // The handler (a method of the target, or a function given the target) runs only while the
    // target is alive (fnd::weakBind).
    template <class T, class F>
    static std::shared_ptr<AlertAction> create(std::string title, AlertActionStyle style,
                                               const std::weak_ptr<T>& target, F handler) {
        return create(std::move(title), style, Handler(fnd::weakBind(target, std::move(handler))));
    }
    AlertAction(std::string title, AlertActionStyle style, Handler handler);

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    // Its button greys out or lights up at once.
    void setEnabled(bool enabled);
    const Handler& handler() const { return handler_; }

  private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

// The text field of an alert: holds its text and takes typing through TextInput.
class AlertTextField : public View, public TextInput {
  public:
    std::string className() const override { return "AlertTextField"; }
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);

    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override { resignFirstResponder(); }
    std::string currentText() const override { return text_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // Secure text shows as bullets; an empty field shows nothing (its placeholder is a state).
    std::optional<std::string> descriptionText() const override;
    std::string descriptionState() const override;

    // A click puts the caret in it.
    void touchesBegan(const TouchList& touches, const Event* event) override {}
    void touchesEnded(const TouchList& touches, const Event* event) override;
    void drawRect(const gfx::Rect& rect) override;

  private:
    std::string text_;
    std::string placeholder_;
    bool secure_ = false;
};

class AlertController : public ViewController, public OnScreenAlert {
  public:
    static std::shared_ptr<AlertController> create(std::optional<std::string> title,
                                                   std::optional<std::string> message,
                                                   AlertControllerStyle style);
    std::string className() const override { return "AlertController"; }

    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
    AlertControllerStyle preferredStyle() const { return style_; }

    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    const std::shared_ptr<AlertAction>& preferredAction() const { return preferredAction_; }
    void setPreferredAction(std::shared_ptr<AlertAction> action);

    void addTextFieldWithConfigurationHandler(std::function<void(AlertTextField&)> configurationHandler = {});
    const std::vector<std::shared_ptr<AlertTextField>>& textFields() const { return textFields_; }

    // What an action sheet's popover points at on a tablet: `rect` in `view`'s coordinates, or the
    // view's bounds.
    void setPopoverSource(const std::shared_ptr<View>& view, std::optional<gfx::Rect> rect = std::nullopt);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // OnScreenAlert
    std::string alertKind() const override { return "AlertController"; }
    std::string alertTitle() const override { return title(); }
    std::string alertMessage() const override { return message_.value_or(""); }
    std::vector<std::string> buttonTitles() const override;
    bool isButtonEnabled(std::size_t index) const override;
    bool tapButton(std::size_t index) override;
    AlertButtonRole buttonRole(std::size_t index) const override;
    std::optional<std::size_t> preferredButtonIndex() const override;
    std::vector<std::shared_ptr<AlertTextField>> alertTextFields() const override { return textFields_; }
    bool dismissAsCancelled() override;
    std::shared_ptr<View> onScreenView() const override { return viewIfLoaded(); }

  private:
    bool showsPopover() const;
    void tappedOutside();
    void dismiss(const std::shared_ptr<AlertAction>& action);
    void giveCaretBack();

    std::optional<std::string> message_;
    AlertControllerStyle style_ = AlertControllerStyle::Alert;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::shared_ptr<AlertAction> preferredAction_;
    std::vector<std::shared_ptr<AlertTextField>> textFields_;
    std::weak_ptr<View> popoverSourceView_;
    std::optional<gfx::Rect> popoverSourceRect_;
    bool dismissing_ = false;
    // The page's responder the first field took the caret from.
    std::weak_ptr<View> caretBefore_;
};

}  // namespace ui

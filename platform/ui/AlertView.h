#pragma once
// The alert view: a title, a message and buttons shown in a window of its own at the alert level,
// above every other window, with a delegate told about the buttons tapped.
//
//   auto alert = ui::AlertView::create("Log Out", "Are you sure you want to log out?", self, "Cancel",
//   {"OK"}); alert->show();                   // buttons: 0 "Cancel", 1 "OK"
//   // delegate: clickedButtonAtIndex, willDismissWithButtonIndex, didDismissWithButtonIndex
//
// Button indexes: the cancel button (when there is one) is 0, then the other buttons in order, then
// those added with addButtonWithTitle. A tap takes the alert off the screen at once (its window goes
// and it leaves the on-screen stack); the delegate's clickedButtonAtIndex, willDismissWithButtonIndex
// and didDismissWithButtonIndex follow on the next turn of the main loop. dismissWithClickedButtonIndex
// dismisses from code: will- and didDismissWithButtonIndex, without clickedButtonAtIndex. While shown,
// the alert is kept alive by the on-screen stack; the delegate is held weakly. Its window never
// becomes key.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/AlertRegistry.h"
#include "ui/View.h"

namespace ui {

class AlertView;
class AlertTextField;
class Window;

// The platform's raw values.
enum class AlertViewStyle : int {
    Default = 0,
    SecureTextInput = 1,
    PlainTextInput = 2,
    LoginAndPasswordInput = 3
};

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView& alertView) {}
    virtual void didPresentAlertView(AlertView& alertView) {}
    virtual void willDismissWithButtonIndex(AlertView& alertView, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(AlertView& alertView, int buttonIndex) {}
};

class AlertView : public View, public OnScreenAlert {
  public:
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             const std::shared_ptr<AlertViewDelegate>& delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "AlertView"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& delegate) { delegate_ = delegate; }

    // Answers the new button's index.
    int addButtonWithTitle(std::string title);
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // -1 when there is none.
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The text fields of the input styles (0: text or login, 1: password); nothing otherwise.
    std::shared_ptr<AlertTextField> textFieldAtIndex(std::size_t index) const;

    void show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // The window it is shown in, while shown.
    std::shared_ptr<Window> alertWindow() const { return window_.lock(); }

    // OnScreenAlert
    std::string alertKind() const override { return "AlertView"; }
    std::string alertTitle() const override { return title_; }
    std::string alertMessage() const override { return message_; }
    std::vector<std::string> buttonTitles() const override { return buttons_; }
    bool tapButton(std::size_t index) override;
    AlertButtonRole buttonRole(std::size_t index) const override;
    std::vector<std::shared_ptr<AlertTextField>> alertTextFields() const override { return fields_; }
    std::shared_ptr<View> onScreenView() const override;

    void layoutSubviews() override;

  private:
    void build();
    void dismiss(int buttonIndex, bool clicked);

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::shared_ptr<AlertTextField>> fields_;
    std::weak_ptr<Window> window_;
    bool visible_ = false;
    bool dismissing_ = false;
};

}  // namespace ui

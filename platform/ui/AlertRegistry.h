#pragma once
// What alerts are on screen, as a stack (last shown on top), for the automation driver and tests:
// alert controllers while presented, alert views while shown, activity sheets while presented.
//
//   auto alert = ui::AlertRegistry::shared().topAlert();
//   EXPECT_EQ(alert->alertTitle(), "Error");
//   ui::AlertRegistry::shared().tapButton("OK");   // handlers and delegates run on the main loop
//   fnd::RunLoop::main().runUntilIdle();

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AlertTextField;
class View;

// What a button of an alert does, as its look tells it.
enum class AlertButtonRole { Default, Cancel, Destructive };

// An alert as a person sees it: a title, a message and buttons.
class OnScreenAlert {
  public:
    virtual ~OnScreenAlert() = default;
    // "AlertController", "AlertView", "ActivitySheet".
    virtual std::string alertKind() const = 0;
    virtual std::string alertTitle() const = 0;
    virtual std::string alertMessage() const = 0;
    // In index order.
    virtual std::vector<std::string> buttonTitles() const = 0;
    virtual bool isButtonEnabled(std::size_t index) const { return true; }
    // What a tap on the button does: the alert leaves the stack at once; it is dismissed and its
    // handler or delegate runs on the main loop. Says whether the tap was taken.
    virtual bool tapButton(std::size_t index) = 0;
    virtual AlertButtonRole buttonRole(std::size_t index) const { return AlertButtonRole::Default; }
    virtual std::optional<std::size_t> preferredButtonIndex() const { return std::nullopt; }
    // The text fields typing goes to, in order.
    virtual std::vector<std::shared_ptr<AlertTextField>> alertTextFields() const { return {}; }
    // Goes away as a tap outside it does, for an alert that allows it (a sheet in a popover, which
    // shows no cancel button); says whether it went. Where there is a cancel button, tap that instead.
    virtual bool dismissAsCancelled() { return false; }
    // The view that shows it over the page (the keyboard goes to the alert a click would reach);
    // none while it is not shown.
    virtual std::shared_ptr<View> onScreenView() const { return nullptr; }

    // Whether its cancel button is on show, as drawn in its on-screen view: a sheet in a popover (an
    // alert controller's or the activity sheet's) hides it, and a tap outside cancels instead.
    bool showsCancelButton() const;

    // The keyboard's buttons. Return: the button drawn as the default (bold): the preferred button,
    // else the cancel button while on show; an alert of one button, that one. A destructive button
    // only when it is the preferred one. Escape: the cancel button, shown or not.
    std::optional<std::size_t> returnKeyButtonIndex() const;
    std::optional<std::size_t> escapeKeyButtonIndex() const;
};

class AlertRegistry {
  public:
    static AlertRegistry& shared();

    // `keepAlive` is held while the alert is listed (an alert view's window, which nothing else holds).
    void push(const std::shared_ptr<OnScreenAlert>& alert, std::shared_ptr<void> keepAlive = {});
    void remove(const OnScreenAlert* alert);
    bool contains(const OnScreenAlert* alert) const;
    // Bottom to top; alerts that are gone are left out.
    std::vector<std::shared_ptr<OnScreenAlert>> alerts() const;
    std::shared_ptr<OnScreenAlert> topAlert() const;
    // Taps a button of the top alert, by title (the first with that title) or index.
    bool tapButton(const std::string& title);
    bool tapButtonAtIndex(std::size_t index);

    void resetForTesting();

  private:
    struct Entry {
        std::weak_ptr<OnScreenAlert> alert;
        std::shared_ptr<void> keepAlive;
    };
    std::vector<Entry> entries_;
};

}  // namespace ui

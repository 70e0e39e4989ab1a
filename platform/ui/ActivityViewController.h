#pragma once
// The activity sheet: offers the items it was given to the device's sharing services. Headless, it
// records the items and the service chosen; nothing is sent anywhere.
//
//   auto sheet = ui::ActivityViewController::create({fnd::Value(currentPath)});
//   sheet->setCompletionWithItemsHandler([](const std::optional<std::string>& type, bool completed) { ... });
//   screen->presentViewController(sheet, true);
//   // the driver: driver.tapAlertButton("Copy") or "Cancel"
//
// It is on the on-screen alert stack while presented: its buttons are the available activity types by
// their titles ("Mail", "Message", "Copy", "Print", then the application's own by name), then
// "Cancel". A choice dismisses the sheet (without animation) and calls the completion handler with the
// type and true; "Cancel" with nothing and false; the handler runs on the main loop. It is drawn as an
// action sheet: from the bottom on a phone, in a popover on a tablet (pointing at its source when
// given one), where its "Cancel" is not shown and a tap outside it, or Escape, cancels. The keys
// follow the drawing (OnScreenAlert): Return presses "Cancel" where it is drawn bold, nothing in
// the popover.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "ui/AlertRegistry.h"
#include "ui/ViewController.h"

namespace ui {

inline constexpr const char* kActivityTypeMail = "Mail";
inline constexpr const char* kActivityTypeMessage = "Message";
inline constexpr const char* kActivityTypeCopyToPasteboard = "CopyToPasteboard";
inline constexpr const char* kActivityTypePrint = "Print";

class ActivityViewController : public ViewController, public OnScreenAlert {
  public:
    using CompletionWithItemsHandler =
        std::function<void(const std::optional<std::string>& activityType, bool completed)>;

    // `applicationActivities` names the application's own services, offered after the built-in ones.
    static std::shared_ptr<ActivityViewController> create(
        std::vector<fnd::Value> activityItems, std::vector<std::string> applicationActivities = {});
    std::string className() const override { return "ActivityViewController"; }

    const std::vector<fnd::Value>& activityItems() const { return items_; }
    const std::vector<std::string>& applicationActivities() const { return applicationActivities_; }
    const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
    // The built-in types and the application's, less the excluded ones.
    std::vector<std::string> availableActivityTypes() const;
    // What a type's button says: the platform's word for a built-in type, an application's type itself.
    static std::string activityTitle(const std::string& activityType);
    void setCompletionWithItemsHandler(CompletionWithItemsHandler handler) {
        completion_ = std::move(handler);
    }
    // After a choice: the type chosen; nothing before or after a cancel.
    const std::optional<std::string>& completedActivityType() const { return completedType_; }
    bool isFinished() const { return finished_; }
    // What the popover points at on a tablet: `rect` in `view`'s coordinates, or the view's bounds.
    void setPopoverSource(const std::shared_ptr<View>& view, std::optional<gfx::Rect> rect = std::nullopt);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // OnScreenAlert
    std::string alertKind() const override { return "ActivitySheet"; }
    std::string alertTitle() const override { return {}; }
    // The items, as text, separated by ", ".
    std::string alertMessage() const override;
    std::vector<std::string> buttonTitles() const override;
    bool tapButton(std::size_t index) override;
    AlertButtonRole buttonRole(std::size_t index) const override;
    std::shared_ptr<View> onScreenView() const override { return viewIfLoaded(); }

  private:
    std::vector<fnd::Value> items_;
    std::vector<std::string> applicationActivities_;
    std::vector<std::string> excluded_;
    CompletionWithItemsHandler completion_;
    std::optional<std::string> completedType_;
    bool finished_ = false;
    std::weak_ptr<View> popoverSourceView_;
    std::optional<gfx::Rect> popoverSourceRect_;
};

}  // namespace ui

#pragma once
// The busy state of the screens that wait for the back end with a spinner (the Family-mode screens),
// and the text-to-Boolean rule of server settings.
//
//   class SetPINViewController : public ui::ViewController, public ViewControllerActivityDelegate {
//       std::shared_ptr<VLActivityDisplayable> activityIndicator() override { return spinner_; }
//       const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }
//   };
//   screen->setActivityVisible(true);    // later, on the main queue: touches off, spinner on
//
// While the activity is visible the whole screen ignores touches; isActivityVisible reads the state
// back from that same flag.

#include <memory>
#include <string_view>

class VLActivityDisplayable;
namespace ui {
class View;
}

class ViewControllerActivityDelegate {
  public:
    virtual ~ViewControllerActivityDelegate() = default;
    // Must be present whenever the activity state is used.
    virtual std::shared_ptr<VLActivityDisplayable> activityIndicator() = 0;
    virtual const std::shared_ptr<ui::View>& view() = 0;

    // The root view does not take touches.
    bool isActivityVisible();
    // Applied on the main queue, in the order of the calls, from any thread; nothing happens when
    // the screen (which must be a ui::ViewController) is gone by then.
    void setActivityVisible(bool visible);
};

namespace StringExtension {

// True for "true", "yes" and "1" in any case; false for anything else (also with spaces around).
// Any thread.
bool toBool(std::string_view text);

}  // namespace StringExtension

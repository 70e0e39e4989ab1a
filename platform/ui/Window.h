#pragma once
// The window: the root of a view hierarchy, with a level, a root view controller and key status.
//
//   auto window = ui::Window::create();                  // the main screen's bounds, hidden
//   window->setRootViewController(navigation);           // its view fills the window
//   window->makeKeyAndVisible();                         // appearance calls reach the root controller
//   errorWindow->setWindowLevel(ui::kWindowLevelAlert + 1.0);
//
// Windows are held by their owners; the application refers to them weakly, so a window whose last
// owner lets go is gone (from Application::windows() too). A new window is hidden.
//
// Key window. At most one window is key. makeKeyWindow (and makeKeyAndVisible) takes key status from
// the window that had it; resignKeyWindow gives it up and leaves no key window; hiding the key window
// resigns it. Nothing makes another window key by itself.
//
// Order. Application::windows() lists windows back to front: by level, then by the order in which
// they were last shown (made visible, or made key and visible).
//
// Appearance. While a window is visible, its root view controller's view is in it: setting a root
// controller on a visible window, showing or hiding the window call the controller's
// beginAppearanceTransition/endAppearanceTransition (not animated) around adding or removing the view.
// Replacing the root also removes the containers of what the old root presented.
//
// First responder. One first responder per window. firstResponder() answers the view that the
// responder code registered, as long as that view is still in this window; the window itself never
// changes it except to forget it when the view leaves. Controls that become first responder call
// claimFirstResponder(*this), and releaseFirstResponder(*this) when they resign (Responder.h).
//
// Events. Application::sendEvent hands touches to the touches' window; sendEvent delivers them by
// hit testing, recognizers first and then the view (GestureRecognizer.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "ui/Event.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace ui {

using WindowLevel = double;
// The platform's levels; the design places windows at normal + 0.1 and alert + 1.0.
inline constexpr WindowLevel kWindowLevelNormal = 0;
inline constexpr WindowLevel kWindowLevelStatusBar = 1000;
inline constexpr WindowLevel kWindowLevelAlert = 2000;

// Posted with the window as object.
inline constexpr const char* kWindowDidBecomeVisibleNotification = "WindowDidBecomeVisibleNotification";
inline constexpr const char* kWindowDidBecomeHiddenNotification = "WindowDidBecomeHiddenNotification";
inline constexpr const char* kWindowDidBecomeKeyNotification = "WindowDidBecomeKeyNotification";
inline constexpr const char* kWindowDidResignKeyNotification = "WindowDidResignKeyNotification";

class Window : public View {
  public:
    // A hidden window; without a frame, the main screen's bounds.
    static std::shared_ptr<Window> create(std::optional<gfx::Rect> frame = std::nullopt);
    void initWithFrame(const gfx::Rect& frame) override;
    ~Window() override;

    std::string className() const override { return "Window"; }
    bool isWindow() const override { return true; }

    WindowLevel windowLevel() const { return level_; }
    void setWindowLevel(WindowLevel level) { level_ = level; }

    const ViewControllerPtr& rootViewController() const { return root_; }
    void setRootViewController(ViewControllerPtr controller);

    // ---- Key and visible ----
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Gives up key status (no other window becomes key). Overrides call the base.
    virtual void resignKeyWindow();
    // Told when this window has become key. Overrides call the base.
    virtual void becomeKeyWindow();
    void setHidden(bool hidden) override;
    // When the window was last shown, for the order of windows of one level.
    std::uint64_t orderShown() const { return orderShown_; }

    // ---- Snapshot ----
    // A view that keeps a frozen picture of the window (its image, and the outline of what it showed
    // for the text dump) and stays when the window's content goes.
    std::shared_ptr<View> snapshotViewAfterScreenUpdates(bool afterUpdates);

    // ---- First responder ----
    std::shared_ptr<View> firstResponder() const;

    // ---- Events ----
    // Delivers the touches of `event` that belong to this window, by phase.
    virtual void sendEvent(const Event& event);

  private:
    // The responder code's record (Responder.h): a view claims it on becoming first responder.
    friend bool claimFirstResponder(View& view);
    friend void releaseFirstResponder(View& view);
    void setFirstResponder(const std::shared_ptr<View>& view);

    void addRootView();
    void removeRootView(const ViewControllerPtr& controller);

    WindowLevel level_ = kWindowLevelNormal;
    ViewControllerPtr root_;
    std::uint64_t orderShown_ = 0;
    mutable std::weak_ptr<View> firstResponder_;
    bool initialised_ = false;
};

// A frozen picture of a view (Window::snapshotViewAfterScreenUpdates, snapshotView): draws the image
// taken, stretched over its bounds.
class SnapshotView : public View {
  public:
    std::string className() const override { return "SnapshotView"; }
    // What the view looked like, at the default display scale; nothing for a view without size.
    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image) { image_ = std::move(image); }
    void drawRect(const gfx::Rect& rect) override;
    // The outline of what the view showed when the snapshot was taken.
    const std::string& frozenOutline() const { return outline_; }
    void setFrozenOutline(std::string outline) { outline_ = std::move(outline); }
    std::optional<std::string> descriptionText() const override { return "snapshot of " + source_; }
    void setSourceName(std::string name) { source_ = std::move(name); }

  private:
    gfx::ImagePtr image_;
    std::string outline_;
    std::string source_;
};

// A snapshot of any view, sized like it.
std::shared_ptr<SnapshotView> snapshotView(const View& view, bool afterUpdates);

}  // namespace ui

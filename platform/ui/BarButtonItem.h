#pragma once
// A button of a navigation bar or toolbar: a title, an image, a system item or a custom view, with a
// target and action.
//
//   auto done = ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Done);
//   done->setTarget(weak_from_this(), &Screen::doneTapped);   // held weakly
//   navigationItem()->setRightBarButtonItem(done);
//
// sendAction() is what a tap does: nothing when the item is disabled or has no action; an action
// whose target is gone does nothing. A bar's button for the item follows setEnabled as it comes, drawn
// faded while the item is disabled. On a presented screen's bar the Cancel item is also what Escape
// presses in a desktop window (InputRouter), whatever title it is given.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ObserverList.h"
#include "graphics/Color.h"

namespace gfx {
class Image;
}

namespace ui {

class View;

enum class BarButtonItemStyle : int { Plain = 0, Bordered = 1, Done = 2 };

// The platform's raw values.
enum class BarButtonSystemItem : int {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
    Undo = 21,
    Redo = 22,
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
  public:
    using Action = std::function<void(const std::shared_ptr<BarButtonItem>& sender)>;

    BarButtonItem() = default;
    static std::shared_ptr<BarButtonItem> createWithTitle(
        std::string title, BarButtonItemStyle style = BarButtonItemStyle::Plain, Action action = {});
    static std::shared_ptr<BarButtonItem> createWithImage(
        std::shared_ptr<gfx::Image> image, BarButtonItemStyle style = BarButtonItemStyle::Plain,
        Action action = {});
    static std::shared_ptr<BarButtonItem> createWithSystemItem(BarButtonSystemItem item, Action action = {});
    // A fixed space of the given width.
    static std::shared_ptr<BarButtonItem> createFixedSpace(double width);
    static std::shared_ptr<BarButtonItem> createWithCustomView(std::shared_ptr<View> view);

    // The title; system items answer the platform's English word ("Done", "Cancel", "Edit"...), and
    // those drawn as an icon (share, refresh...) none.
    std::string title() const;
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<gfx::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<gfx::Image> image) { image_ = std::move(image); }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) { style_ = style; }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Told each change of isEnabled(); the bars' buttons for the item follow it so.
    [[nodiscard]] fnd::Subscription observeEnabled(std::function<void(bool)> observer) {
        return enabledObservers_.add(std::move(observer));
    }
    std::optional<gfx::Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<gfx::Color> color) { tintColor_ = color; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) {
        accessibilityIdentifier_ = std::move(identifier);
    }
    // What its button is read out as: the label given, else the title, else the name the platform
    // gives an icon system item ("Share", "Refresh"...). The driver finds the button by it.
    std::string accessibilityLabel() const;
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    // Whether the item is a space (flexible or fixed) rather than a button.
    bool isSpace() const;

    // Target and action. The target is held weakly.
    void setAction(Action action) { action_ = std::move(action); }
    template <class T>
    void setTarget(const std::weak_ptr<T>& target, void (T::*method)(const std::shared_ptr<BarButtonItem>&)) {
        action_ = [target, method](const std::shared_ptr<BarButtonItem>& sender) {
            if (auto object = target.lock()) ((*object).*method)(sender);
        };
    }
    template <class T>
    void setTarget(const std::weak_ptr<T>& target, void (T::*method)()) {
        action_ = [target, method](const std::shared_ptr<BarButtonItem>&) {
            if (auto object = target.lock()) ((*object).*method)();
        };
    }
    bool hasAction() const { return static_cast<bool>(action_); }
    // What a tap does; says whether an action ran.
    bool sendAction();

  private:
    std::string title_;
    std::shared_ptr<gfx::Image> image_;
    std::optional<BarButtonSystemItem> systemItem_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    fnd::ObserverList<bool> enabledObservers_;
    std::optional<gfx::Color> tintColor_;
    int tag_ = 0;
    std::string accessibilityIdentifier_;
    std::string accessibilityLabel_;
    Action action_;
};

}  // namespace ui

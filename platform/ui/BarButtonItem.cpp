/*
 * Builds bar items and answers what they show, how they are read out and what a tap does. Each
 * factory starts from a default item and fills in only the fields for its kind, so later answers
 * depend on which fields are set. Title and spoken label are worked out on each call through a
 * chain of fallbacks, with the caller's own text first. Enabled state is pushed to observers,
 * while the other setters only store their value.
 */
#include "ui/BarButtonItem.h"

#include "ui/View.h"

namespace ui {

namespace {

// An empty answer means the item has no word of its own. accessibilityLabel() relies on that to
// move on to the spoken name.
const char* systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Undo:
            return "Undo";
        case BarButtonSystemItem::Redo:
            return "Redo";
        default:
            return "";
    }
}

// How the platform reads out the items it draws as icons.
const char* systemItemSpokenName(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Add:
            return "Add";
        case BarButtonSystemItem::Compose:
            return "Compose";
        case BarButtonSystemItem::Reply:
            return "Reply";
        case BarButtonSystemItem::Action:
            return "Share";
        case BarButtonSystemItem::Organize:
            return "Organize";
        case BarButtonSystemItem::Bookmarks:
            return "Bookmarks";
        case BarButtonSystemItem::Search:
            return "Search";
        case BarButtonSystemItem::Refresh:
            return "Refresh";
        case BarButtonSystemItem::Stop:
            return "Stop";
        case BarButtonSystemItem::Camera:
            return "Camera";
        case BarButtonSystemItem::Trash:
            return "Delete";
        case BarButtonSystemItem::Play:
            return "Play";
        case BarButtonSystemItem::Pause:
            return "Pause";
        case BarButtonSystemItem::Rewind:
            return "Rewind";
        case BarButtonSystemItem::FastForward:
            return "Fast Forward";
        default:
            return "";
    }
}

}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::createWithTitle(std::string title, BarButtonItemStyle style,
                                                              Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithImage(std::shared_ptr<gfx::Image> image,
                                                              BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithSystemItem(BarButtonSystemItem systemItem,
                                                                   Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->systemItem_ = systemItem;
    // Only the Done system item gets the emphasized style; Save, for example, stays Plain.
    item->style_ =
        systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createFixedSpace(double width) {
    auto item = createWithSystemItem(BarButtonSystemItem::FixedSpace);
    item->width_ = width;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::string BarButtonItem::title() const {
    // A title given by the caller wins over the system word. Setting it back to empty brings the
    // system word back.
    if (!title_.empty() || !systemItem_) return title_;
    return systemItemTitle(*systemItem_);
}

std::string BarButtonItem::accessibilityLabel() const {
    if (!accessibilityLabel_.empty()) return accessibilityLabel_;
    std::string shown = title();
    // A custom image stops the fallback, since the system name may not describe it. A Trash item
    // with no title reads "Delete", but once it is given an image it reads as empty until a label
    // is set.
    if (!shown.empty() || !systemItem_ || image_) return shown;
    return systemItemSpokenName(*systemItem_);
}

bool BarButtonItem::isSpace() const {
    // An item without a system item compares unequal to both values, so it is not a space.
    return systemItem_ == BarButtonSystemItem::FixedSpace ||
           systemItem_ == BarButtonSystemItem::FlexibleSpace;
}

void BarButtonItem::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before notifying, so an observer that calls isEnabled() sees the new value.
    enabled_ = enabled;
    enabledObservers_.notify(enabled);
}

bool BarButtonItem::sendAction() {
    if (!enabled_ || !action_ || isSpace()) return false;
    // Holds the item for the whole call, even if the action drops the last other reference to it.
    // The item must already be owned by a shared_ptr, as those from the factories are.
    auto self = shared_from_this();
    auto action = action_;  // the action may replace itself
    action(self);
    // True means the stored function was called. One made by setTarget() counts even when its
    // target is gone and nothing happened.
    return true;
}

}  // namespace ui

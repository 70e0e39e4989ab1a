/*
 * Builds a sheet with a button per available activity type and a last one for "Cancel", and turns
 * one tap into a completion call. Buttons, roles and taps share one index space: the position in
 * availableActivityTypes(), with the index just past its end meaning "Cancel". The alert registry
 * holds the sheet from viewWillAppear until a choice or its disappearance. finished_ is set by the
 * first accepted tap and never cleared, so a sheet answers once.
 */
#include "ui/ActivityViewController.h"

#include <algorithm>
#include <utility>

#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "ui/View.h"
#include "ui/detail/AlertViews.h"

namespace ui {

std::shared_ptr<ActivityViewController> ActivityViewController::create(
    std::vector<fnd::Value> activityItems, std::vector<std::string> applicationActivities) {
    auto sheet = ViewController::create<ActivityViewController>();
    sheet->items_ = std::move(activityItems);
    sheet->applicationActivities_ = std::move(applicationActivities);
    sheet->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    return sheet;
}

// The order here decides the button indexes. Exclusion applies to the application's types as well
// as the built-in ones, and removes every entry that matches. An application type equal to a
// built-in one is not merged, so it gets a second button.
std::vector<std::string> ActivityViewController::availableActivityTypes() const {
    std::vector<std::string> types{kActivityTypeMail, kActivityTypeMessage, kActivityTypeCopyToPasteboard,
                                   kActivityTypePrint};
    types.insert(types.end(), applicationActivities_.begin(), applicationActivities_.end());
    std::erase_if(types, [this](const std::string& type) {
        return std::find(excluded_.begin(), excluded_.end(), type) != excluded_.end();
    });
    return types;
}

std::string ActivityViewController::alertMessage() const {
    std::string out;
    for (const auto& item : items_) {
        // The separator depends on the text so far, not on the position: texts "", "a", "b" give
        // "a, b".
        if (!out.empty()) out += ", ";
        out += item.stringValue();
    }
    return out;
}

std::string ActivityViewController::activityTitle(const std::string& activityType) {
    static const std::pair<const char*, const char*> kBuiltIn[] = {
        {kActivityTypeMail, "Mail"},
        {kActivityTypeMessage, "Message"},
        {kActivityTypeCopyToPasteboard, "Copy"},
        {kActivityTypePrint, "Print"},
    };
    for (const auto& [type, title] : kBuiltIn)
        if (activityType == type) return title;
    return activityType;
}

std::vector<std::string> ActivityViewController::buttonTitles() const {
    std::vector<std::string> titles;
    for (const auto& type : availableActivityTypes()) titles.push_back(activityTitle(type));
    titles.emplace_back("Cancel");
    return titles;
}

void ActivityViewController::setPopoverSource(const std::shared_ptr<View>& view,
                                              std::optional<gfx::Rect> rect) {
    popoverSourceView_ = view;
    popoverSourceRect_ = rect;
    // With the view already loaded, the host is told directly; otherwise loadView hands over the
    // stored source.
    if (auto host = std::dynamic_pointer_cast<detail::AlertHostView>(viewIfLoaded()))
        host->setPopoverSource(view, rect);
}

void ActivityViewController::loadView() {
    // The box places and scrolls its own content: the bars' insets are not for it.
    setAutomaticallyAdjustsScrollViewInsets(false);
    auto b = fnd::Device::current().mainScreenBounds();
    auto host = View::create<detail::AlertHostView>({0, 0, b.width, b.height});
    host->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    auto box = View::create<detail::AlertBoxView>();
    box->setKind("ActivitySheet");
    auto items = View::create<detail::AlertTextView>();
    items->configure("AlertMessage", alertMessage());
    box->addSubview(items);
    // The titles and their indexes are fixed here, while buttonRole and tapButton work the types
    // out afresh. Exclusions therefore have to be set before the view loads, or a button's index
    // would stand for another type.
    auto titles = buttonTitles();
    // The controller holds the view, so the buttons' closures hold the controller weakly; a strong
    // reference would keep both alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto button = View::create<detail::AlertButtonView>();
        button->configure({titles[i], buttonRole(i), false, {}, [weak, i] {
                               if (auto self = std::static_pointer_cast<ActivityViewController>(weak.lock()))
                                   self->tapButton(i);
                           }});
        box->addSubview(button);
    }
    host->setBox(box, detail::actionSheetLook());
    host->setPopoverSource(popoverSourceView_.lock(), popoverSourceRect_);
    // A tap outside the sheet is its "Cancel".
    host->setTappedOutside([weak, cancel = titles.size() - 1] {
        if (auto self = std::static_pointer_cast<ActivityViewController>(weak.lock()))
            self->tapButton(cancel);
    });
    host->layoutIfNeeded();
    setView(host);
}

void ActivityViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A sheet that has had its answer is not put back on the stack if it appears again.
    if (!finished_) AlertRegistry::shared().push(fnd::sharedSelf(this));
}

void ActivityViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Covers a sheet that goes away without a tap; after a tap it has already been removed.
    AlertRegistry::shared().remove(this);
}

AlertButtonRole ActivityViewController::buttonRole(std::size_t index) const {
    return index == availableActivityTypes().size() ? AlertButtonRole::Cancel : AlertButtonRole::Default;
}

bool ActivityViewController::tapButton(std::size_t index) {
    auto types = availableActivityTypes();
    // One past the last type is valid, as it is "Cancel". With the four built-in types alone, 0 to
    // 3 choose a type, 4 cancels and 5 is refused.
    if (finished_ || index > types.size()) return false;
    finished_ = true;
    AlertRegistry::shared().remove(this);
    std::optional<std::string> type;
    if (index < types.size()) type = types[index];
    completedType_ = type;
    // The closure takes its own copies of the handler and the type, so it needs nothing from the
    // sheet when it runs.
    auto completion = completion_;
    auto run = [completion, type] {
        if (completion) completion(type, type.has_value());
    };
    if (presentingViewController()) {
        dismissViewControllerAnimated(false, run);
    } else {
        // A sheet that nobody presents has no dismissal to wait for; posting still keeps the
        // handler from running inside the tap.
        fnd::RunLoop::main().post(run);
    }
    return true;
}

}  // namespace ui

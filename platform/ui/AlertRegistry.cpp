/*
 * Keeps the stack of alerts on screen and answers which buttons the Return and Escape keys press.
 * Entries hold alerts weakly, so lookups go through alerts(), which drops the dead ones, and
 * topAlert() takes the last of what is left. The tap functions find a button on that top alert and
 * hand the tap to the alert itself, which decides whether to take it.
 */
#include "ui/AlertRegistry.h"

#include <algorithm>

#include "foundation/Log.h"
#include "ui/View.h"
#include "ui/detail/AlertViews.h"

namespace ui {

namespace {

// The cancel button drawn in `view` or beneath it, if any.
const detail::AlertButtonView* drawnCancelButton(const View& view) {
    // Depth first, parent before children: the first cancel button found decides, even if it is
    // hidden.
    if (auto button = dynamic_cast<const detail::AlertButtonView*>(&view);
        button && button->role() == AlertButtonRole::Cancel)
        return button;
    for (const auto& subview : view.subviews())
        if (auto button = drawnCancelButton(*subview)) return button;
    return nullptr;
}

}  // namespace

bool OnScreenAlert::showsCancelButton() const {
    auto view = onScreenView();
    auto button = view ? drawnCancelButton(*view) : nullptr;
    return button && !button->isHidden();
}

std::optional<std::size_t> OnScreenAlert::returnKeyButtonIndex() const {
    // The order matters: an explicit preference wins even when destructive. A lone cancel button
    // that is hidden gets past both checks and yields nothing, because `cancel` is set.
    if (auto preferred = preferredButtonIndex()) return preferred;
    auto cancel = escapeKeyButtonIndex();
    if (cancel && showsCancelButton()) return cancel;
    // A lone button is the only answer the alert offers, unless it destroys something.
    if (buttonTitles().size() == 1 && !cancel && buttonRole(0) != AlertButtonRole::Destructive) return 0;
    return std::nullopt;
}

std::optional<std::size_t> OnScreenAlert::escapeKeyButtonIndex() const {
    const std::size_t count = buttonTitles().size();
    for (std::size_t i = 0; i < count; ++i)
        if (buttonRole(i) == AlertButtonRole::Cancel) return i;
    return std::nullopt;
}

AlertRegistry& AlertRegistry::shared() {
    // Never deleted, so objects destroyed at program exit can still call in.
    static AlertRegistry* instance = new AlertRegistry();
    return *instance;
}

void AlertRegistry::push(const std::shared_ptr<OnScreenAlert>& alert, std::shared_ptr<void> keepAlive) {
    if (!alert) return;
    // Showing a listed alert again moves it to the top instead of listing it twice.
    remove(alert.get());
    entries_.push_back({alert, std::move(keepAlive)});
}

void AlertRegistry::remove(const OnScreenAlert* alert) {
    // Released outside the list: a destructor may come back here.
    std::vector<std::shared_ptr<void>> released;
    std::erase_if(entries_, [&](Entry& entry) {
        auto held = entry.alert.lock();
        // Entries whose alert has died are swept out here too, whichever alert was asked for.
        if (held && held.get() != alert) return false;
        if (entry.keepAlive) released.push_back(std::move(entry.keepAlive));
        return true;
    });
}

bool AlertRegistry::contains(const OnScreenAlert* alert) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [alert](const Entry& entry) { return entry.alert.lock().get() == alert; });
}

std::vector<std::shared_ptr<OnScreenAlert>> AlertRegistry::alerts() const {
    std::vector<std::shared_ptr<OnScreenAlert>> out;
    for (const auto& entry : entries_) {
        if (auto alert = entry.alert.lock()) out.push_back(std::move(alert));
    }
    return out;
}

std::shared_ptr<OnScreenAlert> AlertRegistry::topAlert() const {
    // Dead entries at the end are skipped, so the top is the last alert still alive.
    auto all = alerts();
    return all.empty() ? nullptr : all.back();
}

bool AlertRegistry::tapButton(const std::string& title) {
    auto alert = topAlert();
    if (!alert) {
        VLOG_INFO("no alert on screen to tap \"", title, "\" in");
        return false;
    }
    // `alert` is a strong pointer, which matters because the tap may take the entry, and with it
    // the last other owner, off the list.
    auto titles = alert->buttonTitles();
    auto it = std::find(titles.begin(), titles.end(), title);
    if (it == titles.end()) {
        VLOG_INFO("the alert \"", alert->alertTitle(), "\" has no button \"", title, "\"");
        return false;
    }
    return alert->tapButton(static_cast<std::size_t>(it - titles.begin()));
}

bool AlertRegistry::tapButtonAtIndex(std::size_t index) {
    auto alert = topAlert();
    if (!alert || index >= alert->buttonTitles().size()) return false;
    return alert->tapButton(index);
}

void AlertRegistry::resetForTesting() {
    // The entries die when this local goes out of scope; a destructor calling remove() by then
    // finds an empty list.
    auto entries = std::move(entries_);
    entries_.clear();
}

}  // namespace ui

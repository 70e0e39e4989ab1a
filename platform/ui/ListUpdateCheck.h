#pragma once
// What a table or collection view does with a batch update whose announced changes do not add up to
// the data source's new counts: it logs the reason, counts the failure (inconsistentUpdateCount() on
// the view), posts this notification and reloads its data instead.
//
//   auto token = fnd::NotificationCenter::defaultCenter().addObserver(
//       ui::kListViewInconsistentUpdateNotification, nullptr,
//       [](const fnd::Notification& n) { ... n.userInfo "error" ... });

namespace ui {

// Object: the table or collection view; user info {"error": the reason, as logged}.
inline constexpr const char* kListViewInconsistentUpdateNotification = "ListViewInconsistentUpdate";

}  // namespace ui

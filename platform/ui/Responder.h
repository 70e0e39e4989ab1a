#pragma once
// First-responder moves for views that take part (text fields, custom responders). Each window has
// at most one first responder (Window.h keeps the record); these helpers change it by the rules:
//
//   bool MyResponder::becomeFirstResponder() {
//       if (!ui::claimFirstResponder(*this)) return false;   // the previous one resigned
//       ...
//   }
//   bool MyResponder::resignFirstResponder() { ui::releaseFirstResponder(*this); ...; return true; }
//
// endEditing(force) on any ancestor asks the first responder under it to resign (View.h).

#include <memory>

namespace ui {

class View;
class Window;

// The window `view` is in, when it is a Window (const for a const view).
std::shared_ptr<Window> windowOf(View& view);
std::shared_ptr<const Window> windowOf(const View& view);
// The first responder of the window `view` is in; nothing outside a window.
std::shared_ptr<View> currentFirstResponder(const View& view);
// Makes `view` its window's first responder after the current one resigned. Fails, changing
// nothing, when the view is not in a window or the current one refuses to resign.
bool claimFirstResponder(View& view);
// Forgets `view` as its window's first responder, when it is.
void releaseFirstResponder(View& view);

}  // namespace ui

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
//
// The keyboard's Tab moves between the text fields of the screen in front (InputRouter):
//
//   ui::moveFocus(window, true);    // Tab: the next field takes the caret
//   ui::moveFocus(window, false);   // Shift-Tab: the previous one

#include <memory>
#include <vector>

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

// Where the keyboard reaches in `window`: the container of the presentation in front, else the whole
// window. What lies beneath a presented screen is out of the keys' reach, as of a touch.
std::shared_ptr<View> keyLayer(const std::shared_ptr<Window>& window);
// The fields Tab moves between in `window`, in order: the text inputs within keyLayer that a person
// could type into (shown, with no hidden, transparent or untouchable view above them and none in front
// of them taking the tap at their middle; enabled; able to become first responder), in reading order: top to
// bottom, then left to right, by their frames in the window (view order between equals).
std::vector<std::shared_ptr<View>> tabOrder(const std::shared_ptr<Window>& window);
// Tab: the next field in tabOrder becomes first responder (`forward` false: the previous one), round
// from the last to the first; with none of them first responder, the first (the last) does. Says
// whether another field took the caret: not when the field alone in the order keeps it, nor when the
// one editing refuses to end or the next refuses to begin.
bool moveFocus(const std::shared_ptr<Window>& window, bool forward);

}  // namespace ui

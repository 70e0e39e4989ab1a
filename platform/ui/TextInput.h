#pragma once
// The protocol of views that take typed text (text fields, the text fields of alerts). The automation
// driver types through it, so typing goes through the same path as a keyboard: each insertText runs
// the view's delegate checks and its editing-changed events; returnKey asks the delegate whether to
// return and sends the end-on-exit event.
//
//   class TextField : public ui::View, public ui::TextInput { ... };
//   driver.typeText(ui::Query::id("email"), "a@b.se");   // becomes first responder, then inserts
//   driver.typeReturn(ui::Query::id("email"));

#include <string>

namespace ui {

class TextInput {
  public:
    virtual ~TextInput() = default;
    // Whether typing reaches it now (enabled, editable).
    virtual bool acceptsTextInput() const { return true; }
    virtual bool hasText() const = 0;
    // One key press: `text` is one character (a whole UTF-8 sequence) or a pasted run.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // The return key.
    virtual void returnKey() = 0;
    // The text now (what the field holds, not what it shows for secure entry).
    virtual std::string currentText() const = 0;
};

}  // namespace ui

#pragma once
// The text field: one line of editable text with a placeholder, a caret, overlay views and a
// delegate that may refuse edits.
//
//   auto email = ui::View::create<ui::TextField>(gfx::Rect{20, 100, 280, 44});
//   email->setPlaceholder("Email");
//   email->setKeyboardType(ui::KeyboardType::EmailAddress);
//   email->setDelegate(screen);                      // held weakly
//   email->addTarget(screen, &Screen::validate, ui::ControlEvents::EditingChanged);
//   email->becomeFirstResponder();                   // needs a window; the keyboard slides in
//   email->insertText("é");                          // what typing does
//
// Edits. Typing (insertText, deleteBackward, replaceRange: the TextInput path that the automation
// driver uses) asks the delegate's textFieldShouldChangeCharactersInRange with the range in UTF-16
// units, as the platform counts; when allowed, the text changes, the caret stands after the
// replacement, the text-did-change notification is posted (object: the field) and EditingChanged is
// sent. A refused edit changes nothing and tells nobody. setText is a program's change: no delegate,
// no notification, no event; the caret moves to the end.
//
// Editing. becomeFirstResponder (enabled, in a window, allowed by textFieldShouldBeginEditing) takes
// first responder from the window's current one, may clear the text (clearsOnBeginEditing), tells
// the delegate (didBeginEditing), sends EditingDidBegin, posts the did-begin notification and shows
// the keyboard (Keyboard.h). resignFirstResponder asks textFieldShouldEndEditing (not when forced by
// endEditing(true)), then tells didEndEditing, sends EditingDidEnd, posts the did-end notification
// and hides the keyboard unless another field takes over. A field that leaves its window resigns.
// A tap on the field (a touch that lifts inside it) calls becomeFirstResponder.
//
// Return. insertText("\n") or returnKey() asks textFieldShouldReturn (yes when the delegate does not
// answer) and, when yes, sends EditingDidEndOnExit. No line break is ever inserted.
//
// Geometry. The rect operations are overridable, as on the platform: the text rect is the bounds
// (inset by 7 points on each side for a drawn border) less the shown left view, right view and clear
// button; the editing and placeholder rects are the text rect. The overlay views sit at the edges,
// vertically centred, sized by their frames; each shows by its mode and the editing state. The clear
// button is a real Button subview (accessibility label "Clear text") that shows while there is text,
// by clearButtonMode.

#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/TextLayout.h"
#include "ui/Control.h"
#include "ui/TextInput.h"

namespace ui {

class Button;
class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

// The platform's raw values.
enum class TextFieldViewMode : int { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class TextBorderStyle : int { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class KeyboardType : int {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
    Social = 9,
    WebSearch = 10,
};
enum class ReturnKeyType : int {
    Default = 0,
    Go = 1,
    SearchProvider = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    AlternateSearchProvider = 8,
    Done = 9,
    EmergencyCall = 10,
    Continue = 11,
};
enum class KeyboardAppearance : int { Default = 0, Dark = 1, Light = 2 };
enum class TextAutocapitalizationType : int { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType : int { Default = 0, No = 1, Yes = 2 };

// Optional operations answer std::nullopt when the delegate has no opinion (the field's default).
class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(const std::shared_ptr<TextField>& textField) {
        return std::nullopt;
    }
    virtual void textFieldDidBeginEditing(const std::shared_ptr<TextField>& textField) {}
    virtual std::optional<bool> textFieldShouldEndEditing(const std::shared_ptr<TextField>& textField) {
        return std::nullopt;
    }
    virtual void textFieldDidEndEditing(const std::shared_ptr<TextField>& textField) {}
    // `range` counts UTF-16 units of the current text.
    virtual std::optional<bool> textFieldShouldChangeCharactersInRange(
        const std::shared_ptr<TextField>& textField, gfx::TextRange range, const std::string& replacement) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(const std::shared_ptr<TextField>& textField) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldReturn(const std::shared_ptr<TextField>& textField) {
        return std::nullopt;
    }
};

class TextField : public Control, public TextInput {
  public:
    TextField();
    ~TextField() override;
    std::string className() const override { return "TextField"; }

    // ---- Text ----
    const std::string& text() const;
    virtual void setText(std::string text);
    gfx::AttributedString attributedText() const;
    virtual void setAttributedText(gfx::AttributedString text);
    const std::string& placeholder() const;
    virtual void setPlaceholder(std::string placeholder);
    std::optional<gfx::AttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(std::optional<gfx::AttributedString> placeholder);

    const gfx::Font& font() const { return font_; }
    virtual void setFont(const gfx::Font& font);
    // Nothing means the platform's default (black).
    std::optional<gfx::Color> textColor() const { return textColor_; }
    virtual void setTextColor(std::optional<gfx::Color> color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    // The placeholder's colour unless an attributed placeholder says otherwise.
    static gfx::Color defaultPlaceholderColor();

    // ---- Appearance and input traits ----
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    const gfx::ImagePtr& background() const { return background_; }
    void setBackground(gfx::ImagePtr image);
    const gfx::ImagePtr& disabledBackground() const { return disabledBackground_; }
    void setDisabledBackground(gfx::ImagePtr image);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(KeyboardAppearance appearance) { keyboardAppearance_ = appearance; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool value) { enablesReturnKeyAutomatically_ = value; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSize_ = adjusts; }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size) { minimumFontSize_ = size; }

    // ---- Overlay views ----
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);
    // The clear button while it exists (clearButtonMode other than Never).
    const std::shared_ptr<Button>& clearButton() const { return clearButton_; }
    bool isClearButtonShown() const;
    bool isLeftViewShown() const;
    bool isRightViewShown() const;

    // ---- Delegate ----
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---- Editing ----
    bool isEditing() const { return editing_; }
    // The selection in UTF-16 units; an empty one is the caret.
    gfx::TextRange selectedRange() const { return selection_; }
    // Clamped to the text and kept off the middle of a surrogate pair.
    void setSelectedRange(gfx::TextRange range);
    std::size_t caretOffset() const { return selection_.location + selection_.length; }

    // TextInput: what typing does.
    bool acceptsTextInput() const override { return isEnabled(); }
    bool hasText() const override { return !text().empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override;
    std::string currentText() const override { return text(); }
    // Replaces a UTF-16 range of the text as an edit (asks the delegate); says whether it applied.
    bool replaceRange(gfx::TextRange range, const std::string& replacement);
    // What a tap on the clear button does: asks textFieldShouldClear, then empties the text as an edit.
    void clearButtonTapped();

    // ---- Responder ----
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    bool endEditing(bool force) override;
    // A tap (a touch that began and lifted inside) begins editing, as on the device.
    void endTracking(gfx::Point location, const Event* event) override;

    // ---- Geometry and drawing (overridable) ----
    virtual gfx::Rect borderRectForBounds(const gfx::Rect& bounds) const { return bounds; }
    virtual gfx::Rect textRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect clearButtonRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect leftViewRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect rightViewRectForBounds(const gfx::Rect& bounds) const;
    virtual void drawTextInRect(const gfx::Rect& rect);
    virtual void drawPlaceholderInRect(const gfx::Rect& rect);
    void drawRect(const gfx::Rect& rect) override;
    // What the field shows: the text, or one bullet per character for secure entry.
    std::string displayedText() const;

    gfx::Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void willMoveToWindow(const std::shared_ptr<View>& newWindow) override;
    std::optional<std::string> descriptionText() const override;
    std::string descriptionState() const override;

  protected:
    // The options text and placeholder are measured and drawn with.
    gfx::TextLayoutOptions layoutOptions() const;

  private:
    std::shared_ptr<TextField> self();
    bool handleReturn();
    void applyText(std::string text);  // text and attributes, caret to the end, no events
    void textChanged();
    void updateOverlays();
    bool overlayShown(const std::shared_ptr<View>& view, TextFieldViewMode mode) const;
    bool showsByMode(TextFieldViewMode mode) const;
    void placeOverlay(std::shared_ptr<View>& slot, std::shared_ptr<View> view);

    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    std::string placeholder_;
    std::optional<gfx::AttributedString> attributedPlaceholder_;
    gfx::Font font_ = gfx::Font::system(gfx::Font::kSystemFontSize);
    std::optional<gfx::Color> textColor_;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    gfx::ImagePtr background_;
    gfx::ImagePtr disabledBackground_;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    bool enablesReturnKeyAutomatically_ = false;
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;
    bool clearsOnBeginEditing_ = false;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<Button> clearButton_;
    std::weak_ptr<TextFieldDelegate> delegate_;

    bool editing_ = false;
    bool forceResign_ = false;
    gfx::TextRange selection_;
};

}  // namespace ui

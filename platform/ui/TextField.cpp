/*
 * Edits and draws one line of text. Typed input reaches replaceRange through insertText and
 * deleteBackward; it asks the delegate, changes the text, moves the caret and then notifies, while
 * the text setters skip both the delegate and the notifications. text_ holds the plain string and
 * mirrors attributed_ when that is set, and selection_ counts UTF-16 units. becomeFirstResponder
 * and resignFirstResponder switch editing_, which decides which overlays show, where text is drawn
 * and how a long line is cut. The rect methods build on each other, so drawing and layout agree on
 * the space the overlays take.
 */
#include "ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/NotificationCenter.h"
#include "foundation/Strings.h"
#include "graphics/DrawingContext.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/Responder.h"

namespace ui {

namespace {

constexpr double kBorderInset = 7;
constexpr double kClearButtonSize = 19;
constexpr double kClearButtonMargin = 6;

// Characters above U+FFFF take two UTF-16 units, a high one followed by a low one; cutting between
// them would leave an invalid string.
bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// A range inside the text whose ends do not split a surrogate pair.
gfx::TextRange snapped(const std::u16string& units, gfx::TextRange range) {
    std::size_t length = units.size();
    std::size_t start = std::min(range.location, length);
    // Capping the length first keeps a huge value, such as one meaning "to the end", from
    // overflowing the sum. If a huge location still wraps it, the max below brings end back up to
    // start.
    std::size_t end = std::min(range.location + std::min(range.length, length), length);
    end = std::max(end, start);
    auto splits = [&units](std::size_t at) {
        return at > 0 && at < units.size() && isLowSurrogate(units[at]) && isHighSurrogate(units[at - 1]);
    };
    // The range grows outwards to take in whole characters. In "a😀b" (units a, high, low, b) the
    // range {2, 1} becomes {1, 2}, while a caret {2, 0} moves back to {1, 0}.
    if (splits(start)) --start;
    if (splits(end)) ++end;
    if (range.length == 0) end = start;  // a caret stays a caret
    return {start, end - start};
}

}  // namespace

TextField::TextField() = default;

TextField::~TextField() {
    // During destruction no shared_ptr to the field can be obtained, so the usual resign path with
    // its delegate calls is out of reach; the keyboard is told directly.
    if (editing_) Keyboard::shared().textInputWentAway();
}

std::shared_ptr<TextField> TextField::self() {
    // Callers hold the result for the length of a method so that a callback that drops the last
    // owner does not destroy the field midway.
    return fnd::weakSelf(this).lock();
}

// ---- Text ----

const std::string& TextField::text() const {
    return text_;
}

void TextField::applyText(std::string text) {
    // Shared by setText, the clear button and clear-on-begin. It drops the styling and puts the
    // caret at the end, but refreshes nothing: the caller has to update overlays, size and
    // display.
    attributed_.reset();
    text_ = std::move(text);
    selection_ = {fnd::utf16Length(text_), 0};
}

void TextField::setText(std::string text) {
    // Equal text returns early and leaves the selection alone. With attributed text set, even an
    // equal string goes on, because the styling has to be dropped.
    if (!attributed_ && text == text_) return;
    applyText(std::move(text));
    textChanged();
}

gfx::AttributedString TextField::attributedText() const {
    if (attributed_) return *attributed_;
    // Plain text gets its attributes from the current font and colour at each call, with black
    // when no colour is set.
    gfx::Attributes attributes{{gfx::kFontAttribute, font_}};
    attributes.emplace(gfx::kForegroundColorAttribute, textColor_.value_or(gfx::Color::black()));
    return gfx::AttributedString(text_, std::move(attributes));
}

void TextField::setAttributedText(gfx::AttributedString text) {
    // The string is copied out before the move empties the argument.
    text_ = text.string();
    attributed_ = std::move(text);
    selection_ = {fnd::utf16Length(text_), 0};
    textChanged();
}

const std::string& TextField::placeholder() const {
    return attributedPlaceholder_ ? attributedPlaceholder_->string() : placeholder_;
}

void TextField::setPlaceholder(std::string placeholder) {
    if (!attributedPlaceholder_ && placeholder == placeholder_) return;
    attributedPlaceholder_.reset();
    placeholder_ = std::move(placeholder);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<gfx::AttributedString> placeholder) {
    // Copied before the move, so placeholder_ matches the attributed string; passing nothing
    // clears both.
    placeholder_ = placeholder ? placeholder->string() : std::string();
    attributedPlaceholder_ = std::move(placeholder);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setFont(const gfx::Font& font) {
    if (font_ == font) return;
    font_ = font;
    // Covers the whole length, so it replaces fonts set on single ranges.
    if (attributed_) attributed_->addAttribute(gfx::kFontAttribute, font, {0, attributed_->length()});
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setTextColor(std::optional<gfx::Color> color) {
    textColor_ = color;
    // Passing no colour leaves the colours inside attributed text as they are; plain text goes
    // back to black.
    if (attributed_ && color)
        attributed_->addAttribute(gfx::kForegroundColorAttribute, *color, {0, attributed_->length()});
    setNeedsDisplay();
}

void TextField::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

gfx::Color TextField::defaultPlaceholderColor() {
    return gfx::Color::fromWhite(0.7);
}

// ---- Appearance ----

void TextField::setBorderStyle(TextBorderStyle style) {
    if (borderStyle_ == style) return;
    borderStyle_ = style;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setBackground(gfx::ImagePtr image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setDisabledBackground(gfx::ImagePtr image) {
    disabledBackground_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
    if (secure_ == secure) return;
    secure_ = secure;
    // Bullets and the real characters differ in width, so the size has to be worked out again.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

// ---- Overlay views ----

bool TextField::showsByMode(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Always:
            return true;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
        default:
            return false;
    }
}

bool TextField::overlayShown(const std::shared_ptr<View>& view, TextFieldViewMode mode) const {
    return view && showsByMode(mode);
}

bool TextField::isLeftViewShown() const {
    return overlayShown(leftView_, leftViewMode_);
}
bool TextField::isRightViewShown() const {
    return overlayShown(rightView_, rightViewMode_);
}
bool TextField::isClearButtonShown() const {
    // Depends on the text as well as the mode, which is why textChanged also updates the overlays.
    return hasText() && showsByMode(clearButtonMode_);
}

void TextField::placeOverlay(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    // slot refers to leftView_ or rightView_ itself. The old view is removed only if it is still
    // in this field, since it may have been moved to another parent in the meantime.
    if (slot == view) return;
    if (slot && slot->superview().get() == this) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    updateOverlays();
    invalidateIntrinsicContentSize();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    placeOverlay(leftView_, std::move(view));
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    updateOverlays();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    placeOverlay(rightView_, std::move(view));
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    updateOverlays();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    // The button is made the first time a mode other than Never is set, and is hidden, not
    // destroyed, if the mode goes back. Nothing is made while no shared_ptr owns the field, as the
    // action below would then hold an empty weak pointer.
    if (mode != TextFieldViewMode::Never && !clearButton_ && !weak_from_this().expired()) {
        clearButton_ = Button::buttonWithType(ButtonType::Custom);
        clearButton_->setAccessibilityLabel("Clear text");
        clearButton_->setFrame({0, 0, kClearButtonSize, kClearButtonSize});
        // The action holds the field weakly: the field owns the button and the button its action,
        // so a strong pointer would form a cycle that never gets freed.
        clearButton_->addAction(
            [weak = weak_from_this()](const ControlPtr&, const Event*) {
                if (auto field = std::static_pointer_cast<TextField>(weak.lock())) field->clearButtonTapped();
            },
            ControlEvents::TouchUpInside);
        addSubview(clearButton_);
    }
    updateOverlays();
}

void TextField::updateOverlays() {
    // Views stay in the hierarchy and are just hidden, so a mode or editing change needs no
    // reinsertion.
    if (leftView_) leftView_->setHidden(!isLeftViewShown());
    if (rightView_) rightView_->setHidden(!isRightViewShown());
    if (clearButton_) clearButton_->setHidden(!isClearButtonShown());
    setNeedsLayout();
}

void TextField::textChanged() {
    updateOverlays();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

// ---- Editing ----

void TextField::setSelectedRange(gfx::TextRange range) {
    selection_ = snapped(fnd::toUTF16(text_), range);
}

bool TextField::replaceRange(gfx::TextRange range, const std::string& replacement) {
    // Snapped before the delegate sees it, so the delegate is asked about the same whole
    // characters that will be replaced.
    range = snapped(fnd::toUTF16(text_), range);
    auto keep = self();  // the delegate may let go of the field
    if (auto delegate = delegate_.lock()) {
        // Just an explicit false stops the edit; with no delegate it goes ahead.
        if (delegate->textFieldShouldChangeCharactersInRange(keep, range, replacement) == false) return false;
    }
    // The delegate may have changed the text; an edit that no longer fits is dropped.
    auto updated = fnd::replacingUTF16Range(text_, range.location, range.length, replacement);
    if (!updated) return false;
    // Attributed text is edited in place to keep its styling, then text_ is copied from it so that
    // the two stay equal.
    if (attributed_) {
        attributed_->replaceCharacters(range, replacement);
        text_ = attributed_->string();
    } else {
        text_ = std::move(*updated);
    }
    // The caret lands after the inserted text: replacing {2, 3} with "ab" puts it at 4. Text,
    // caret and overlays are all up to date before observers and actions run, so they can read or
    // change the field.
    selection_ = {range.location + fnd::utf16Length(replacement), 0};
    textChanged();
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, keep);
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    return true;
}

void TextField::insertText(const std::string& text) {
    // Only a lone line break counts as the return key; a longer string that contains one is
    // inserted as it is.
    if (text == "\n" || text == "\r") {
        handleReturn();
        return;
    }
    replaceRange(selection_, text);
}

void TextField::deleteBackward() {
    if (selection_.length > 0) {
        replaceRange(selection_, "");
        return;
    }
    std::size_t caret = selection_.location;
    // Nothing lies before the caret, so the delegate is not asked.
    if (caret == 0) return;
    std::u16string units = fnd::toUTF16(text_);
    // Removes a whole character: in "a😀" with the caret at 3, units 2 and 1 form a pair, so the
    // range is {1, 2}. With the caret at 1 the count is 1, and the caret >= 2 test keeps the index
    // from running below zero.
    std::size_t count =
        caret >= 2 && isLowSurrogate(units[caret - 1]) && isHighSurrogate(units[caret - 2]) ? 2 : 1;
    replaceRange({caret - count, count}, "");
}

void TextField::returnKey() {
    handleReturn();
}

bool TextField::handleReturn() {
    auto keep = self();
    bool shouldReturn = true;
    // No delegate, or one that gives no answer, counts as yes. This sends the exit action but does
    // not itself end editing.
    if (auto delegate = delegate_.lock()) shouldReturn = delegate->textFieldShouldReturn(keep).value_or(true);
    if (shouldReturn) sendActionsForControlEvents(ControlEvents::EditingDidEndOnExit);
    return shouldReturn;
}

void TextField::clearButtonTapped() {
    auto keep = self();
    if (auto delegate = delegate_.lock()) {
        // Clearing asks its own delegate question and not the one replaceRange asks. The text is
        // tested for emptiness afterwards, as the delegate may have changed it.
        if (delegate->textFieldShouldClear(keep) == false) return;
    }
    if (text_.empty()) return;
    applyText({});
    textChanged();
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, keep);
    sendActionsForControlEvents(ControlEvents::EditingChanged);
}

// ---- Responder ----

bool TextField::canBecomeFirstResponder() const {
    return isEnabled() && isUserInteractionEnabled();
}

bool TextField::isFirstResponder() const {
    return editing_ && currentFirstResponder(*this).get() == this;
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    // A field outside a window cannot take focus, and the delegate is not asked in that case.
    if (!canBecomeFirstResponder() || !windowOf(*this)) return false;
    auto keep = self();
    if (!keep) return false;
    if (auto delegate = delegate_.lock()) {
        if (delegate->textFieldShouldBeginEditing(keep) == false) return false;
    }
    Keyboard::Handover handover;  // the field that gives way keeps the keyboard up for us
    // editing_ is set once the claim has succeeded, so a refusal leaves the field's state as it
    // was.
    if (!claimFirstResponder(*this)) return false;
    editing_ = true;
    // This clearing neither asks textFieldShouldClear nor posts a text change. The overlay and
    // display updates below cover the rest of what textChanged would do.
    if (clearsOnBeginEditing_ && !text_.empty()) {
        applyText({});
        invalidateIntrinsicContentSize();
    }
    selection_ = {fnd::utf16Length(text_), 0};
    updateOverlays();
    setNeedsDisplay();
    // The delegate is locked afresh, since it may have gone away while the field was taking focus.
    if (auto delegate = delegate_.lock()) delegate->textFieldDidBeginEditing(keep);
    sendActionsForControlEvents(ControlEvents::EditingDidBegin);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, keep);
    // A callback may have ended the editing again.
    if (editing_) Keyboard::shared().textInputDidBecomeFirstResponder();
    return editing_;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return true;
    auto keep = self();
    // A forced resign skips the question, but the delegate still hears that editing ended.
    if (!forceResign_) {
        if (auto delegate = delegate_.lock()) {
            if (delegate->textFieldShouldEndEditing(keep) == false) return false;
        }
    }
    releaseFirstResponder(*this);
    // Cleared before the callbacks, so a callback that resigns again returns at the top and the
    // end is reported once.
    editing_ = false;
    updateOverlays();
    setNeedsDisplay();
    if (auto delegate = delegate_.lock()) delegate->textFieldDidEndEditing(keep);
    sendActionsForControlEvents(ControlEvents::EditingDidEnd);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, keep);
    Keyboard::shared().textInputDidResignFirstResponder();
    return true;
}

bool TextField::endEditing(bool force) {
    bool wasForced = forceResign_;
    // resignFirstResponder takes no argument, so the force travels in this member. A nested
    // unforced call inside a forced one stays forced, and the old value is put back afterwards.
    forceResign_ = force || wasForced;
    bool resigned = Control::endEditing(force);
    forceResign_ = wasForced;
    return resigned;
}

void TextField::endTracking(gfx::Point location, const Event* event) {
    Control::endTracking(location, event);
    // A finger that slid off the field before lifting is no tap.
    if (pointInside(location, event)) becomeFirstResponder();
}

void TextField::willMoveToWindow(const std::shared_ptr<View>& newWindow) {
    Control::willMoveToWindow(newWindow);
    // Moving to another parent in the same window keeps the editing going.
    if (!editing_ || newWindow == window()) return;
    // A field that leaves its window stops editing, whatever its delegate says.
    bool wasForced = forceResign_;
    forceResign_ = true;
    resignFirstResponder();
    forceResign_ = wasForced;
}

// ---- Geometry and drawing ----

gfx::Rect TextField::leftViewRectForBounds(const gfx::Rect& bounds) const {
    gfx::Size size = leftView_ ? leftView_->frame().size : gfx::Size{};
    // Keeps the view's own size and centres it vertically: a height of 24 in a 44-point field
    // gives an offset of 10.
    return {bounds.minX(), bounds.minY() + (bounds.height() - size.height) / 2, size.width, size.height};
}

gfx::Rect TextField::rightViewRectForBounds(const gfx::Rect& bounds) const {
    gfx::Size size = rightView_ ? rightView_->frame().size : gfx::Size{};
    return {bounds.maxX() - size.width, bounds.minY() + (bounds.height() - size.height) / 2, size.width,
            size.height};
}

gfx::Rect TextField::clearButtonRectForBounds(const gfx::Rect& bounds) const {
    // The button sits to the left of a visible right view. In a field 200 wide its x is 200 - 6 -
    // 19 = 175, or 145 when a right view 30 wide shows.
    double limit = isRightViewShown() ? rightViewRectForBounds(bounds).minX() : bounds.maxX();
    return {limit - kClearButtonMargin - kClearButtonSize,
            bounds.minY() + (bounds.height() - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize};
}

gfx::Rect TextField::textRectForBounds(const gfx::Rect& bounds) const {
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : kBorderInset;
    double left = bounds.minX() + inset;
    double right = bounds.maxX() - inset;
    // An overlay takes the place of the border inset and is not added to it. With a border and a
    // width of 200 the text spans 7 to 193; a visible clear button brings the right edge to 175.
    // Hidden overlays take no room.
    if (isLeftViewShown()) left = std::max(left, leftViewRectForBounds(bounds).maxX());
    if (isRightViewShown()) right = std::min(right, rightViewRectForBounds(bounds).minX());
    if (isClearButtonShown()) right = std::min(right, clearButtonRectForBounds(bounds).minX());
    return {left, bounds.minY(), std::max(0.0, right - left), bounds.height()};
}

gfx::Rect TextField::editingRectForBounds(const gfx::Rect& bounds) const {
    return textRectForBounds(bounds);
}

gfx::Rect TextField::placeholderRectForBounds(const gfx::Rect& bounds) const {
    return editing_ ? editingRectForBounds(bounds) : textRectForBounds(bounds);
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string bullets;
    // One bullet per character (code point), however many UTF-16 units it takes.
    for (char16_t unit : fnd::toUTF16(text_)) {
        // Skipping the low half counts each pair once, so "a😀" gives two bullets.
        if (!isLowSurrogate(unit)) bullets += "\u2022";
    }
    return bullets;
}

gfx::TextLayoutOptions TextField::layoutOptions() const {
    gfx::TextLayoutOptions options;
    options.maxLines = 1;
    // An ellipsis would hide characters being typed, so the line is clipped while editing and
    // truncated otherwise.
    options.lineBreakMode = editing_ ? gfx::LineBreakMode::Clip : gfx::LineBreakMode::TruncatingTail;
    options.defaultFont = font_;
    options.defaultColor = textColor_.value_or(gfx::Color::black());
    options.alignment = alignment_;
    return options;
}

namespace {

void drawCentred(const gfx::AttributedString& text, const gfx::Rect& rect,
                 const gfx::TextLayoutOptions& options) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    // There is no current context outside a drawing pass, and then nothing is drawn.
    if (!context || text.empty()) return;
    gfx::TextLayoutOptions measuring = options;
    measuring.maxWidth = rect.width();
    // Measured at the width it will be drawn at; a height of 20 in a 44-point rect starts 12
    // points down.
    double height = gfx::measureText(text, measuring).size.height;
    context->drawText(text, {rect.minX(), rect.minY() + (rect.height() - height) / 2, rect.width(), height},
                      options);
}

}  // namespace

void TextField::drawTextInRect(const gfx::Rect& rect) {
    gfx::AttributedString text = attributedText();
    if (secure_) {
        // All bullets take the attributes of the first character, since ranges of the real text
        // need not match the bullet string. The text must not be empty here; drawRect turns to the
        // placeholder in that case.
        text = gfx::AttributedString(displayedText(), text.attributesAt(0));
    }
    drawCentred(text, rect, layoutOptions());
}

void TextField::drawPlaceholderInRect(const gfx::Rect& rect) {
    gfx::AttributedString placeholder =
        attributedPlaceholder_
            ? *attributedPlaceholder_
            : gfx::AttributedString(placeholder_,
                                    {{gfx::kFontAttribute, font_},
                                     {gfx::kForegroundColorAttribute, defaultPlaceholderColor()}});
    gfx::TextLayoutOptions options = layoutOptions();
    // Replaces the text colour that layoutOptions put there.
    options.defaultColor = defaultPlaceholderColor();
    drawCentred(placeholder, rect, options);
}

void TextField::drawRect(const gfx::Rect&) {
    gfx::Rect b = bounds();
    if (gfx::DrawingContext* context = gfx::DrawingContext::current()) {
        // A disabled field without its own image falls back to the normal background. The image is
        // drawn first so that the text lies over it.
        const gfx::ImagePtr& image = !isEnabled() && disabledBackground_ ? disabledBackground_ : background_;
        if (image) context->drawImage(*image, borderRectForBounds(b));
    }
    if (text_.empty()) {
        if (!placeholder().empty()) drawPlaceholderInRect(placeholderRectForBounds(b));
        return;
    }
    drawTextInRect(editing_ ? editingRectForBounds(b) : textRectForBounds(b));
}

gfx::Size TextField::intrinsicContentSize() const {
    gfx::TextLayoutOptions options = layoutOptions();
    gfx::AttributedString shown = secure_ ? gfx::AttributedString(displayedText()) : attributedText();
    double textWidth = gfx::measureText(shown, options).size.width;
    double placeholderWidth = 0;
    if (attributedPlaceholder_) {
        placeholderWidth = gfx::measureText(*attributedPlaceholder_, options).size.width;
    } else if (!placeholder_.empty()) {
        placeholderWidth = font_.widthOfText(placeholder_);
    }
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : kBorderInset;
    // Taking the wider of text and placeholder keeps the field from shrinking when short text
    // replaces a long placeholder. Text 80, placeholder 100, a border and a left view 20 wide give
    // 100 + 14 + 20 = 134.
    double width = std::max(textWidth, placeholderWidth) + 2 * inset;
    double height = font_.lineHeight();
    // Side views count whatever their mode, so the size stays the same when they show or hide; the
    // clear button is not counted.
    for (const auto* view : {&leftView_, &rightView_}) {
        if (!*view) continue;
        width += (*view)->frame().width();
        height = std::max(height, (*view)->frame().height());
    }
    return {std::ceil(width), std::ceil(height + 2 * inset)};
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    gfx::Rect b = bounds();
    // Hidden views get frames too, so they are in place when they appear.
    if (leftView_) leftView_->setFrame(leftViewRectForBounds(b));
    if (rightView_) rightView_->setFrame(rightViewRectForBounds(b));
    if (clearButton_) clearButton_->setFrame(clearButtonRectForBounds(b));
}

std::optional<std::string> TextField::descriptionText() const {
    if (text_.empty()) return std::nullopt;
    // A secure field is described by its bullets, not by its text.
    return displayedText();
}

std::string TextField::descriptionState() const {
    std::string out = Control::descriptionState();
    auto word = [&out](const std::string& text) {
        if (!out.empty()) out += ' ';
        out += text;
    };
    // The placeholder is listed just when it is what the field shows, that is, while the text is
    // empty.
    if (text_.empty() && !placeholder().empty()) word("placeholder=\"" + placeholder() + "\"");
    if (editing_) word("editing");
    if (secure_) word("secure");
    return out;
}

}  // namespace ui

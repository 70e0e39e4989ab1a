/*
 * Runs each edit past the validator and, when validation is asked for, applies an accepted one
 * itself. Text set through setText ends in validate, which hands the verdict to setIsValid;
 * recolouring and the change notification happen there alone.
 */
#include "Views/MTValidatedTextField.h"

#include "Views/MTTextValidator.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Strings.h"

namespace {

bool isRed(const std::optional<gfx::Color>& color) {
    return color && *color == gfx::Color::red();
}

}  // namespace

void MTValidatedTextField::initWithFrame(const gfx::Rect& frame) {
    ui::TextField::initWithFrame(frame);
    isValid_ = true;
}

void MTValidatedTextField::initWithCoder() {
    ui::TextField::initWithCoder();
    isValid_ = false;
}

void MTValidatedTextField::setValidator(std::shared_ptr<MTTextValidator> validator) {
    validator_ = std::move(validator);
    isValid_ = false;
}

bool MTValidatedTextField::shouldChangeCharactersInRange(gfx::TextRange range, const std::string& replacement,
                                                         bool validate) {
    // The validator may drop the field; keep it (and the validator) alive through the edit.
    auto protector = fnd::sharedSelf(this);
    auto validator = validator_;
    const bool allowed =
        validator ? validator->textFieldShouldChangeCharactersInRange(*this, range, replacement) : true;
    if (!validator || !validate) return allowed;
    if (!allowed) {
        // The text is unchanged, but judging it again settles a flag that setValidator or decoding
        // has left at invalid.
        this->validate();
        return false;
    }
    // A range outside the text (or inside a surrogate pair) cannot be applied: drop the edit.
    auto replaced = fnd::replacingUTF16Range(text(), range.location, range.length, replacement);
    if (!replaced) {
        this->validate();
        return false;
    }
    setIsValid(validator->validateText(*replaced));
    // Validates the same text a second time; the verdict equals the one just stored, so no second
    // notification is posted.
    setText(*replaced);
    // Places an empty selection behind the inserted text, and must follow setText because it
    // counts in the new text: "abc" inserted at location 3 puts the cursor at 3 + 3 = 6.
    setSelectedRange({range.location + fnd::utf16Length(replacement), 0});
    return false;
}

bool MTValidatedTextField::validate() {
    setIsValid(validator_ ? validator_->validateText(text()) : false);
    return isValid();
}

void MTValidatedTextField::setText(std::string text) {
    ui::TextField::setText(std::move(text));
    validate();
}

void MTValidatedTextField::setIsValid(bool valid) {
    if (valid != isValid_) {
        isValid_ = valid;
        if (valid) {
            // With no colour remembered the text keeps the colour it has.
            if (validatedFontColor_) setTextColor(validatedFontColor_);
        } else {
            // Red is skipped because it marks the invalid look; storing it would leave the text
            // red once the field is valid again. An unset colour is remembered as black.
            if (!isRed(textColor())) validatedFontColor_ = textColor().value_or(gfx::Color::black());
            setTextColor(gfx::Color::red());
        }
        fnd::NotificationCenter::defaultCenter().post(kMTTextFieldValidationChangedNotification,
                                                      shared_from_this());
    } else if (!valid && !isRed(textColor())) {
        // A caller recoloured an invalid field: remember that colour and show red again.
        validatedFontColor_ = textColor().value_or(gfx::Color::black());
        setTextColor(gfx::Color::red());
    }
    isValid_ = valid;
}

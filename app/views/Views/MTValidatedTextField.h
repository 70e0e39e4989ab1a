#pragma once
// A text field with a pluggable validator that filters each edit and judges the text. The field keeps
// its validity, shows red text while invalid (restoring the colour it had once valid again) and posts
// "MTTextFieldValidationChanged" when the validity changes.
//
//   auto password = ui::View::create<MTValidatedTextField>(frame);
//   password->setValidator(std::make_shared<MTTextFieldValidator>());
//   // in the form's text-field delegate:
//   return field->shouldChangeCharactersInRange(range, replacement, true);
//
// With a validator and validation asked for, the field applies an accepted edit itself (validating the
// new text) and answers NO, so the text field does not apply it twice.

#include <memory>
#include <optional>
#include <string>

#include "graphics/Color.h"
#include "ui/TextField.h"

class MTTextValidator;

inline constexpr const char* kMTTextFieldValidationChangedNotification = "MTTextFieldValidationChanged";

class MTValidatedTextField : public ui::TextField {
  public:
    std::string className() const override { return "MTValidatedTextField"; }

    // Valid after initWithFrame; a field decoded from a nib is invalid until validated.
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<MTTextValidator>& validator() const { return validator_; }
    // Makes the field invalid silently (no recolouring, no notification).
    void setValidator(std::shared_ptr<MTTextValidator> validator);

    // The edit entry of forms (range in UTF-16 units); the answer goes back to the text field.
    bool shouldChangeCharactersInRange(gfx::TextRange range, const std::string& replacement, bool validate);
    // Judges the current text (invalid without a validator) through setIsValid.
    bool validate();
    // Every program change of the text is validated.
    void setText(std::string text) override;

    virtual bool isValid() const { return isValid_; }
    virtual void setIsValid(bool valid);

    // The colour restored when the field turns valid; remembered when it turns invalid.
    const std::optional<gfx::Color>& validatedFontColor() const { return validatedFontColor_; }
    void setValidatedFontColor(std::optional<gfx::Color> color) { validatedFontColor_ = std::move(color); }

  private:
    bool isValid_ = true;
    std::shared_ptr<MTTextValidator> validator_;
    std::optional<gfx::Color> validatedFontColor_;
};

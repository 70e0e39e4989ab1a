#pragma once
// Accepts every edit; a text is valid when it is not empty (the sign-in password field).

#include "Views/MTTextValidator.h"

class MTTextFieldValidator : public MTTextValidator {
  public:
    bool textFieldShouldChangeCharactersInRange(MTValidatedTextField& textField, gfx::TextRange range,
                                                const std::string& replacement) override;
    bool validateText(const std::string& text) override;
};

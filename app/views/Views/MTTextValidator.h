#pragma once
// What a validated text field asks before an edit and after it: may this edit happen, is this text
// valid. Ranges count UTF-16 units of the field's text, as the text field does.

#include <string>

#include "graphics/AttributedString.h"

class MTValidatedTextField;

class MTTextValidator {
  public:
    virtual ~MTTextValidator() = default;
    virtual bool textFieldShouldChangeCharactersInRange(MTValidatedTextField& textField, gfx::TextRange range,
                                                        const std::string& replacement) = 0;
    virtual bool validateText(const std::string& text) = 0;
};

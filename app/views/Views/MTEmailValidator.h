#pragma once
// The edit filter of e-mail fields: an edit is allowed when every character it inserts is a letter
// (Unicode upper- or lower-case, so accented letters pass), a decimal digit (any script) or one of
// "@._%+-". Deletions always pass; the field's current text plays no part. The validity test is the
// subclass's (the sign-in form's e-mail validator).

#include "Views/MTTextValidator.h"

class MTEmailValidator : public MTTextValidator {
  public:
    bool textFieldShouldChangeCharactersInRange(MTValidatedTextField& textField, gfx::TextRange range,
                                                const std::string& replacement) override;
    bool validateText(const std::string& text) override = 0;

    // The character rule on its own: every code point allowed (text that is not UTF-8 is refused).
    static bool isAllowedReplacement(const std::string& replacement);
};

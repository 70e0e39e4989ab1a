/*
 * Lets every edit through and calls any non-empty text valid, so a single space already counts.
 */
#include "Views/MTTextFieldValidator.h"

bool MTTextFieldValidator::textFieldShouldChangeCharactersInRange(MTValidatedTextField&, gfx::TextRange,
                                                                  const std::string&) {
    return true;
}

bool MTTextFieldValidator::validateText(const std::string& text) {
    return !text.empty();
}

#pragma once
// The e-mail rule of the sign-in and forgot-password forms: the edit filter of MTEmailValidator, and a
// text that is valid when it holds an "@" and the part after its last "@" holds a ".". Nothing else is
// judged: the back end decides whether the address exists.

#include "Views/MTEmailValidator.h"

class VLEmailValidator : public MTEmailValidator {
  public:
    bool validateText(const std::string& text) override;
};

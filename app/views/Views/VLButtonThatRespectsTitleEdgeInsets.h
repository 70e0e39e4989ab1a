#pragma once
// A button whose natural size makes room for its title edge insets (the platform's leaves them out),
// so a title moved by its insets is never clipped.

#include "ui/Button.h"

class VLButtonThatRespectsTitleEdgeInsets : public ui::Button {
  public:
    std::string className() const override { return "VLButtonThatRespectsTitleEdgeInsets"; }
    gfx::Size intrinsicContentSize() const override;
};

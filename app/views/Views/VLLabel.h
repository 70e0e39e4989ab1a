#pragma once
// A multi-line label that wraps at its current width: each new bounds width becomes its preferred
// maximum layout width, so its natural height follows the width layout gives it.

#include "ui/Label.h"

class VLLabel : public ui::Label {
  public:
    std::string className() const override { return "VLLabel"; }
    void setBounds(const gfx::Rect& bounds) override;
};

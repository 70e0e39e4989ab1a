#pragma once
// The thin divider at the trailing edge of each tab: a decoration view of the tab bar's layout.

#include <string>

#include "ui/CollectionViewCell.h"

class ScrollingTabDivider : public ui::CollectionReusableView {
  public:
    std::string className() const override { return "ScrollingTabDivider"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

  protected:
    virtual void setup();
};

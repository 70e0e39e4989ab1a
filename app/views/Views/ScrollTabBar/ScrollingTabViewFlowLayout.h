#pragma once
// The tab bar's flow layout: one horizontal line of tabs without gaps, with a "VerticalDivider"
// decoration view at the trailing edge of every tab, behind the cells.

#include <string>

#include "ui/CollectionViewFlowLayout.h"

// The decoration kind of the dividers (also their reuse identifier).
inline constexpr const char* kScrollingTabDividerKind = "VerticalDivider";

class ScrollingTabViewFlowLayout : public ui::CollectionViewFlowLayout {
  public:
    ScrollingTabViewFlowLayout();
    std::string className() const override { return "ScrollingTabViewFlowLayout"; }

    double topDividerMargin() const { return topDividerMargin_; }
    void setTopDividerMargin(double margin) { topDividerMargin_ = margin; }
    double bottomDividerMargin() const { return bottomDividerMargin_; }
    void setBottomDividerMargin(double margin) { bottomDividerMargin_ = margin; }
    double dividerWidth() const { return dividerWidth_; }
    void setDividerWidth(double width) { dividerWidth_ = width; }
    bool showDivider() const { return showDivider_; }
    // Takes effect at the next invalidation.
    void setShowDivider(bool show) { showDivider_ = show; }

    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    // Always a "VerticalDivider", whatever kind is asked for.
    ui::LayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                    const ui::IndexPath& indexPath) override;

  protected:
    virtual void setup();

  private:
    double topDividerMargin_ = 10;
    double bottomDividerMargin_ = 10;
    double dividerWidth_ = 1;
    bool showDivider_ = true;
};

#pragma once
// The page control: a row of dots, one per page, the current one in its own colour.
//
//   auto dots = ui::View::create<ui::PageControl>();
//   dots->setNumberOfPages(5);
//   dots->setCurrentPage(-1);   // reads 0: the page is always within 0 ... numberOfPages - 1
//
// The current page is clamped to the pages there are (0 when there are none), also when the number
// of pages shrinks. With hidesForSinglePage the control draws nothing for one page.

#include <optional>
#include <string>

#include "graphics/Color.h"
#include "ui/Control.h"

namespace ui {

class PageControl : public Control {
  public:
    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;
    static constexpr double kHeight = 37;

    PageControl();
    std::string className() const override { return "PageControl"; }

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long pages);
    long currentPage() const { return currentPage_; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    std::optional<gfx::Color> pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<gfx::Color> color);

    // The size the dots of `pages` pages take.
    gfx::Size sizeForNumberOfPages(long pages) const;
    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawRect(const gfx::Rect& rect) override;
    std::string descriptionState() const override;

  protected:
    bool ownsTap() const override { return true; }

  private:
    long numberOfPages_ = 0;
    long currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<gfx::Color> pageTint_;
    std::optional<gfx::Color> currentTint_;
};

}  // namespace ui

/*
 * Draws a centred row of page dots and keeps the current page within the page count. Setters that
 * change what is seen ask for a redraw, and a new page count also invalidates the intrinsic size.
 * Sizing and drawing share sizeForNumberOfPages, so the row drawn is as wide as the size reported.
 */
#include "ui/PageControl.h"

#include <algorithm>

#include "graphics/DrawingContext.h"

namespace ui {

PageControl::PageControl() {
    // The dots leave most of the bounds unpainted, so what lies behind must show through.
    setOpaque(false);
}

void PageControl::setNumberOfPages(long pages) {
    pages = std::max(pages, 0L);
    if (pages == numberOfPages_) return;
    numberOfPages_ = pages;
    // Clamps the page to the new count: on page 4 of 5, shrinking to 3 pages moves it to page 2.
    setCurrentPage(currentPage_);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(long page) {
    // The inner max keeps the upper bound at 0 when there are no pages; std::clamp needs bounds in
    // order.
    page = std::clamp(page, 0L, std::max(numberOfPages_ - 1, 0L));
    if (page == currentPage_) return;
    currentPage_ = page;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    // Affects drawing alone: a single page still reports a size of 7 by 37.
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(std::optional<gfx::Color> color) {
    pageTint_ = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<gfx::Color> color) {
    currentTint_ = color;
    setNeedsDisplay();
}

gfx::Size PageControl::sizeForNumberOfPages(long pages) const {
    if (pages <= 0) return {0, 0};
    // Gaps lie between dots, not at the ends: 5 pages take 5 * 7 + 4 * 9 = 71 wide.
    return {pages * kDotDiameter + (pages - 1) * kDotSpacing, kHeight};
}

gfx::Size PageControl::intrinsicContentSize() const {
    return sizeForNumberOfPages(numberOfPages_);
}

gfx::Size PageControl::sizeThatFits(gfx::Size) const {
    return sizeForNumberOfPages(numberOfPages_);
}

void PageControl::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context || numberOfPages_ == 0 || (hidesForSinglePage_ && numberOfPages_ == 1)) return;
    gfx::Rect b = bounds();
    gfx::Size needed = sizeForNumberOfPages(numberOfPages_);
    // In bounds 100 wide starting at 0, five dots start at (100 - 71) / 2 = 14.5, and each next
    // one is 16 further on. Bounds too narrow give a negative offset, so the row overflows evenly
    // on both sides.
    double x = b.minX() + (b.width() - needed.width) / 2;
    double y = b.minY() + (b.height() - kDotDiameter) / 2;
    for (long i = 0; i < numberOfPages_; ++i) {
        bool current = i == currentPage_;
        context->setFillColor(current ? currentTint_.value_or(gfx::Color::white())
                                      : pageTint_.value_or(gfx::Color::fromWhite(1, 0.2)));
        context->fillEllipse({x + i * (kDotDiameter + kDotSpacing), y, kDotDiameter, kDotDiameter});
    }
}

std::string PageControl::descriptionState() const {
    // Counts from 1 for the reader: page 0 of 5 reads "page 1 of 5", and no pages reads "page 0 of
    // 0".
    std::string state = "page " + std::to_string(currentPage_ + (numberOfPages_ > 0 ? 1 : 0)) + " of " +
                        std::to_string(numberOfPages_);
    std::string base = Control::descriptionState();
    return base.empty() ? state : base + " " + state;
}

}  // namespace ui

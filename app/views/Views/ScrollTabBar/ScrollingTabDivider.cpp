/*
 * Paints the divider between tabs half-transparent white, with the same setup whether it is
 * created from a frame or a coder.
 */
#include "Views/ScrollTabBar/ScrollingTabDivider.h"

#include "graphics/Color.h"

void ScrollingTabDivider::initWithFrame(const gfx::Rect& frame) {
    CollectionReusableView::initWithFrame(frame);
    setup();
}

void ScrollingTabDivider::initWithCoder() {
    CollectionReusableView::initWithCoder();
    setup();
}

void ScrollingTabDivider::setup() {
    setBackgroundColor(gfx::Color::white().withAlpha(0.5));
}

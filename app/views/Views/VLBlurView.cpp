/*
 * Gets its blur from a toolbar made once during initialisation, kept behind the other subviews at
 * every layout.
 */
#include "Views/VLBlurView.h"

void VLBlurView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setup();
}

void VLBlurView::initWithCoder() {
    View::initWithCoder();
    setup();
}

void VLBlurView::setup() {
    // One point past every edge, so the toolbar's own border never shows.
    const gfx::Rect f = frame();
    // A 320 x 30 panel gets a 322 x 32 toolbar at (-1, -1); the flexible size below keeps that
    // overhang when the panel resizes.
    toolBar_ = ui::View::create<ui::Toolbar>({-1, -1, f.size.width + 2, f.size.height + 2});
    toolBar_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    addSubview(toolBar_);
    setBackgroundColor(gfx::Color::clear());
}

void VLBlurView::setBlurBarStyle(ui::BarStyle style) {
    // Needs an initialised view: the toolbar does not exist before setup.
    toolBar_->setBarStyle(style);
}

void VLBlurView::layoutSubviews() {
    View::layoutSubviews();
    sendSubviewToBack(toolBar_);
}

/*
 * Both initializers run the base one first and then share setup, because the label takes its frame
 * from the view's bounds.
 */
#include "Views/VLNavigationTitleView.h"

#include "ui/Label.h"

void VLNavigationTitleView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLNavigationTitleView::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

void VLNavigationTitleView::setup() {
    titleLabel_ = ui::View::create<ui::Label>(bounds());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    // Keeps the label filling the view when its size changes after setup.
    titleLabel_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleHeight);
    addSubview(titleLabel_);
}

/*
 * Fills a PIN digit box with two centred labels, whichever initialiser builds it.
 */
#include "Sections/KidsMode/PINDigitView.h"

#include "ui/Label.h"

void PINDigitView::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void PINDigitView::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

void PINDigitView::setup() {
    // Pointers to the fields let one loop build both; the dot is added last, so it lies above the
    // digit.
    for (auto* slot : {&digitLabel_, &dotLabel_}) {
        *slot = ui::View::create<ui::Label>(bounds());
        (*slot)->setTextAlignment(gfx::TextAlignment::Center);
        (*slot)->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleHeight);
        addSubview(*slot);
    }
}

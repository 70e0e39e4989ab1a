/*
 * Keeps a single label as the scroll view's content: text, font and color calls go straight to it,
 * and each layout pass wraps it at the current width. One of the initializers must run first,
 * because the other methods use the label without a null check.
 */
#include "ui/TextView.h"

#include <algorithm>

#include "ui/Label.h"

namespace ui {

void TextView::initWithFrame(const gfx::Rect& frame) {
    ScrollView::initWithFrame(frame);
    setup();
}

void TextView::initWithCoder() {
    ScrollView::initWithCoder();
    setup();
}

void TextView::setup() {
    if (label_) return;
    label_ = View::create<Label>();
    label_->setNumberOfLines(0);
    addSubview(label_);
    setNeedsLayout();
}

const std::string& TextView::text() const {
    return label_->text();
}

void TextView::setText(std::string text) {
    label_->setText(std::move(text));
    setNeedsLayout();
}

void TextView::setFont(const gfx::Font& font) {
    label_->setFont(font);
    setNeedsLayout();
}

void TextView::setTextColor(const gfx::Color& color) {
    label_->setTextColor(color);
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const double width = bounds().size.width;
    label_->setPreferredMaxLayoutWidth(width);
    // The height of 1e7 acts as no limit, so the fitted height depends on the text wrapped at this
    // width.
    const auto fitted = label_->sizeThatFits({width, 1e7});
    label_->setFrame({0, 0, width, fitted.height});
    setContentSize({width, fitted.height});
}

}  // namespace ui

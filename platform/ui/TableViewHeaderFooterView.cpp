/*
 * Builds a section header or footer and places its labels. Either init path reaches buildViews,
 * which must have run before the label getters or layoutSubviews, since they use the content view
 * without checking it. The getters and setBackgroundView just ask for layout, and layoutSubviews
 * sets the frames.
 */
#include "ui/TableViewHeaderFooterView.h"

#include <algorithm>

#include "graphics/Font.h"
#include "ui/Label.h"

namespace ui {

namespace {
constexpr double kHeaderFooterMargin = 15;
}

TableViewHeaderFooterView::TableViewHeaderFooterView() = default;
TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

void TableViewHeaderFooterView::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    reuseIdentifier_ = reuseIdentifier;
    initWithFrame({0, 0, 320, 28});
}

void TableViewHeaderFooterView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    buildViews();
}

void TableViewHeaderFooterView::initWithCoder() {
    View::initWithCoder();
    buildViews();
}

void TableViewHeaderFooterView::buildViews() {
    // Keeps the first content view, and the labels in it, if init runs twice.
    if (contentView_) return;
    contentView_ = View::create(bounds());
    contentView_->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewHeaderFooterView::textLabel() {
    // Created on first call and kept, so later changes by the caller to font or colour last.
    if (!textLabel_) {
        textLabel_ = View::create<Label>();
        textLabel_->setFont(gfx::Font::system(14));
        textLabel_->setTextColor(gfx::Color::darkGray());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewHeaderFooterView::detailTextLabel() {
    if (!detailTextLabel_) {
        detailTextLabel_ = View::create<Label>();
        detailTextLabel_->setFont(gfx::Font::system(12));
        detailTextLabel_->setTextColor(gfx::Color::gray());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

void TableViewHeaderFooterView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_ == view) return;
    // The old view is detached before its pointer is overwritten. The new one gets its frame in
    // layoutSubviews.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewHeaderFooterView::layoutSubviews() {
    View::layoutSubviews();
    gfx::Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    contentView_->setFrame(b);
    // A width of 320 leaves 290; the clamp stops a very narrow view from giving a negative width.
    double available = std::max(0.0, b.width() - 2 * kHeaderFooterMargin);
    bool placeText = textLabel_ && textLabel_->translatesAutoresizingMaskIntoConstraints();
    bool placeDetail = detailTextLabel_ && detailTextLabel_->translatesAutoresizingMaskIntoConstraints();
    if (placeText && placeDetail) {
        // Centres both lines as one block: heights 17 and 14 in a 40-point view put the text at
        // 4.5 and the detail at 21.5.
        double th = textLabel_->intrinsicContentSize().height,
               dh = detailTextLabel_->intrinsicContentSize().height;
        double y = (b.height() - th - dh) / 2;
        textLabel_->setFrame({kHeaderFooterMargin, y, available, th});
        detailTextLabel_->setFrame({kHeaderFooterMargin, y + th, available, dh});
    } else if (placeText) {
        // A text label on its own takes the full height.
        textLabel_->setFrame({kHeaderFooterMargin, 0, available, b.height()});
    }
}

}  // namespace ui

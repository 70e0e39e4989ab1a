#include "ui/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell() = default;
CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::initWithFrame(const gfx::Rect& frame) {
    CollectionReusableView::initWithFrame(frame);
    buildViews();
}

void CollectionViewCell::initWithCoder() {
    CollectionReusableView::initWithCoder();
    buildViews();
}

void CollectionViewCell::buildViews() {
    if (contentView_) return;
    contentView_ = View::create(bounds());
    contentView_->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        insertSubview(backgroundView_, 0);
    }
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_ == view) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectedBackground();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateSelectedBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateSelectedBackground();
}

void CollectionViewCell::updateSelectedBackground() {
    if (!selectedBackgroundView_) return;
    bool show = selected_ || highlighted_;
    bool shown = selectedBackgroundView_->superview().get() == this;
    if (show && !shown) {
        selectedBackgroundView_->setFrame(bounds());
        std::size_t index = backgroundView_ && backgroundView_->superview().get() == this ? 1 : 0;
        insertSubview(selectedBackgroundView_, index);
    } else if (!show && shown) {
        selectedBackgroundView_->removeFromSuperview();
    }
}

void CollectionViewCell::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    gfx::Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) selectedBackgroundView_->setFrame(b);
    if (contentView_ && contentView_->translatesAutoresizingMaskIntoConstraints()) contentView_->setFrame(b);
}

std::string CollectionViewCell::descriptionState() const {
    if (selected_ && highlighted_) return "selected highlighted";
    if (selected_) return "selected";
    if (highlighted_) return "highlighted";
    return {};
}

}  // namespace ui

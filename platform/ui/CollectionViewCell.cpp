/*
 * Keeps a cell's content, background and selection views attached, ordered and sized. Both init
 * paths run the base first and then buildViews, which makes the content view once. Selected and
 * highlighted are separate flags, and a change to either goes through updateSelectedBackground,
 * which attaches or detaches the selection view. layoutSubviews then refits the attached views to
 * the bounds.
 */
#include "ui/CollectionViewCell.h"

#include "ui/detail/ListSupport.h"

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
    // A second init call keeps the existing content view and whatever was put in it.
    if (contentView_) return;
    detail::addContentView(*this, contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (!detail::replaceView(backgroundView_, std::move(view))) return;
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 keeps the background beneath the content view.
        insertSubview(backgroundView_, 0);
    }
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (!detail::replaceView(selectedBackgroundView_, std::move(view))) return;
    // A cell that is already selected or highlighted shows its new view at once.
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
    // Attachment is read from the view tree, so no extra flag can drift. If highlighting ends
    // while the cell is selected, show and shown are both true and nothing moves.
    bool shown = selectedBackgroundView_->superview().get() == this;
    if (show && !shown) {
        detail::showSelectedBackground(*this, selectedBackgroundView_, backgroundView_);
    } else if (!show && shown) {
        selectedBackgroundView_->removeFromSuperview();
    }
}

void CollectionViewCell::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    gfx::Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this)
        selectedBackgroundView_->setFrame(b);
    // A content view placed by constraints is left alone, since a frame set here would compete
    // with them.
    if (contentView_ && contentView_->translatesAutoresizingMaskIntoConstraints()) contentView_->setFrame(b);
}

std::string CollectionViewCell::descriptionState() const {
    if (selected_ && highlighted_) return "selected highlighted";
    if (selected_) return "selected";
    if (highlighted_) return "highlighted";
    return {};
}

}  // namespace ui

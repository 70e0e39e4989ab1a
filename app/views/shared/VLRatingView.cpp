/*
 * Shows an icon or a text by adding one of two subviews and pinning its four edges to the badge.
 * Both subviews exist from init on; configureWithRating picks one and records the choice in
 * activeRating_, which later tells intrinsicContentSize which size to report.
 */
#include "shared/VLRatingView.h"

#include "foundation/Log.h"
#include "graphics/Image.h"
#include "ui/LayoutConstraint.h"

void VLRatingView::makeSubviews() {
    imageView_ = ui::View::create<ui::ImageView>();
    ratingLabel_ = ui::View::create<ui::Label>();
    activeRating_.reset();
}

void VLRatingView::initWithFrame(const gfx::Rect& frame) {
    // The subviews come before the base initialiser, so that they exist for whatever it may call
    // on this object.
    makeSubviews();
    View::initWithFrame(frame);
}

void VLRatingView::initWithCoder() {
    makeSubviews();
    View::initWithCoder();
}

void VLRatingView::configureWithRating(std::optional<VLRating> rating,
                                       std::optional<std::string> ratingString) {
    if (!rating && !ratingString) {
        VLOG_ERROR("VLRatingView configured with neither a rating nor a text");
        return;
    }
    setBackgroundColor(gfx::Color::clear());
    setTranslatesAutoresizingMaskIntoConstraints(false);
    activeRating_ = rating;

    std::shared_ptr<ui::View> content;
    // When both arguments are given, the rating wins and the text is ignored.
    if (!rating) {
        ratingLabel_->setText(ratingString.value_or(""));
        ratingLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(ratingLabel_);
        content = ratingLabel_;
    } else {
        const std::string_view name = iconNameForRating(*rating);
        // VLRating::None has no icon name, and an image may not be found. The image view then
        // keeps the image it had, but is still added and pinned.
        if (auto icon = name.empty() ? nullptr : gfx::Image::named(std::string(name)))
            imageView_->setImage(icon);
        imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        imageView_->setContentMode(ui::ContentMode::Left);
        addSubview(imageView_);
        content = imageView_;
    }

    // shared_from_this requires the badge to be owned by a shared_ptr already. The constraints
    // come after addSubview because both items need a common ancestor when they are activated.
    auto self = shared_from_this();
    using ui::LayoutAttribute;
    ui::LayoutConstraint::activateConstraints({
        ui::LayoutConstraint::constraintWithItem(self, LayoutAttribute::Bottom, ui::LayoutRelation::Equal,
                                                 content, LayoutAttribute::Bottom, 1, 0),
        ui::LayoutConstraint::constraintWithItem(self, LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                 content, LayoutAttribute::Top, 1, 0),
        ui::LayoutConstraint::constraintWithItem(self, LayoutAttribute::Trailing, ui::LayoutRelation::Equal,
                                                 content, LayoutAttribute::Trailing, 1, 0),
        ui::LayoutConstraint::constraintWithItem(self, LayoutAttribute::Leading, ui::LayoutRelation::Equal,
                                                 content, LayoutAttribute::Leading, 1, 0),
    });
}

gfx::Size VLRatingView::intrinsicContentSize() const {
    // A stored VLRating::None counts as a rating here, so it takes up 30 points too.
    if (activeRating_) return {ui::kViewNoIntrinsicMetric, 30};
    return ratingLabel_ ? ratingLabel_->intrinsicContentSize() : gfx::Size{};
}

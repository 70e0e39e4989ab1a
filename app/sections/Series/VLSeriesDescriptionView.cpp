/*
 * Builds the description row in code, measures its height collapsed and expanded, and animates the
 * change between the two. The order matters: the width and texts come first, then the measurement,
 * and only then are the sizes good for the owner's row height. A toggle flips the state and starts
 * the animation here, while the owner resizes the row. The owner must then report the end of its
 * animation, because clipping and the label's visibility are restored only at that point.
 */
#include "Series/VLSeriesDescriptionView.h"

#include "Series/VLSeriesLayout.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Weak.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Window.h"

using A = ui::LayoutAttribute;
using SeriesLayout::pin;

namespace {

// Used both by the constraints and by the wrapping width in fittingHeight; the two must agree or
// the measured height will not match the drawn text.
constexpr double kSideMargin = 15;
constexpr double kBottomMargin = 10;

}  // namespace

void VLSeriesDescriptionView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto view = ui::View::createFromNib<VLSeriesDescriptionView>();
        view->setFrame({0, 0, 320, 80});
        view->buildViews();
        view->awakeFromNib();
        return std::static_pointer_cast<ui::View>(view);
    });
}

// Needs a view already owned by a shared_ptr, because of shared_from_this; hence the call from the
// nib factory and not from a constructor.
void VLSeriesDescriptionView::buildViews() {
    auto self = shared_from_this();
    seriesOverviewLabel_ = SeriesLayout::add<ui::Label>(self);
    descriptionLabel_ = SeriesLayout::add<ui::Label>(self);
    descriptionLabel_->setNumberOfLines(0);  // all lines at rest; the view's bounds cut the collapsed row
    descriptionLabel_->setAccessibilityIdentifier("seriesDescription");
    pin(seriesOverviewLabel_, A::Top, self, A::Top);
    pin(seriesOverviewLabel_, A::Leading, self, A::Leading, kSideMargin);
    pin(seriesOverviewLabel_, A::Trailing, self, A::Trailing, -kSideMargin);
    pin(descriptionLabel_, A::Top, seriesOverviewLabel_, A::Bottom);
    pin(descriptionLabel_, A::Leading, self, A::Leading, kSideMargin);
    pin(descriptionLabel_, A::Trailing, self, A::Trailing, -kSideMargin);
    pin(descriptionLabel_, A::Bottom, self, A::Bottom, -kBottomMargin, ui::LayoutRelation::LessThanOrEqual);
    // The fitting height follows the label; a taller row leaves room below it.
    pin(descriptionLabel_, A::Bottom, self, A::Bottom, -kBottomMargin, ui::LayoutRelation::Equal,
        ui::LayoutPriorities::fittingSizeLevel + 1);
    // Takes the width of this moment; a later setWidth reaches the constraint only through
    // calculateCollapsedSize.
    widthConstraint_ = SeriesLayout::size(self, A::Width, width_, 999);
    setClipsToBounds(true);
}

void VLSeriesDescriptionView::configureWithDescription(const std::optional<std::string>& text,
                                                       bool titleEnabled) {
    // Without a title the label stays in place with empty text, since the description's top hangs
    // from its bottom.
    if (seriesOverviewLabel_) seriesOverviewLabel_->setText(titleEnabled ? localized("Series Overview") : "");
    if (descriptionLabel_) descriptionLabel_->setText(text.value_or(""));
    calculateCollapsedSize();
}

// The wrapping width must be set before fitting, as a multi-line label's height depends on it: a
// width of 335 leaves 305 for the text. The caller checks that the label exists.
double VLSeriesDescriptionView::fittingHeight() {
    descriptionLabel_->setPreferredMaxLayoutWidth(std::max(0.0, width_ - 2 * kSideMargin));
    descriptionLabel_->invalidateIntrinsicContentSize();
    return systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
}

// Measures the same label twice, with unlimited lines and then with three, and puts its line count
// back so that the drawn text keeps its setting. Run it again after a change of width.
void VLSeriesDescriptionView::calculateCollapsedSize() {
    if (!descriptionLabel_) return;
    const int lines = descriptionLabel_->numberOfLines();
    if (widthConstraint_) widthConstraint_->setConstant(width_);
    descriptionLabel_->setNumberOfLines(0);
    expandedSize_ = {width_, fittingHeight()};
    descriptionLabel_->setNumberOfLines(kCollapsedLines);
    collapsedSize_ = {width_, fittingHeight()};
    descriptionLabel_->setNumberOfLines(lines);
    descriptionLabel_->invalidateIntrinsicContentSize();
}

void VLSeriesDescriptionView::expand(bool expanded) {
    if (!descriptionLabel_) return;
    // Tests the state being left, so it must come before the assignment below.
    if (isExpanded_) {
        // The full text as drawn now, cut from below while the row shrinks.
        descriptionSnapshot_ = ui::snapshotView(*descriptionLabel_, false);
        // The snapshot sits inside the clipping view and so takes the label's bounds, while the
        // clipping view takes its frame.
        descriptionSnapshot_->setFrame(descriptionLabel_->bounds());
        descriptionSnapshotClipping_ = ui::View::create(descriptionLabel_->frame());
        descriptionSnapshotClipping_->setClipsToBounds(true);
        descriptionSnapshotClipping_->addSubview(descriptionSnapshot_);
        insertSubviewAboveSubview(descriptionSnapshotClipping_, descriptionLabel_);
        descriptionLabel_->setAlpha(0);
    }
    isExpanded_ = expanded;
    setClipsToBounds(false);
    auto weak = fnd::weakSelf(this);
    ui::View::animate(
        kCollapseDuration, 0, ui::AnimationOptions::None,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->layoutIfNeeded();
            if (auto clipping = self->descriptionSnapshotClipping_) {
                auto frame = clipping->frame();
                // With a collapsed height of 100 and the text starting at 20, the clip shrinks to
                // 70, leaving the bottom margin free.
                frame.size.height =
                    std::max(0.0, self->collapsedSize_.height - frame.origin.y - kBottomMargin);
                clipping->setFrame(frame);
            }
        },
        nullptr);
}

// After a collapse the snapshot gives way to the real label, which expand had made transparent.
void VLSeriesDescriptionView::completeExpansionToggle() {
    setClipsToBounds(true);
    if (isExpanded_) return;
    if (descriptionSnapshotClipping_) descriptionSnapshotClipping_->removeFromSuperview();
    descriptionSnapshotClipping_.reset();
    descriptionSnapshot_.reset();
    if (descriptionLabel_) descriptionLabel_->setAlpha(1);
}

// The fonts set here affect the measured heights, which are refreshed only by
// calculateCollapsedSize.
void VLSeriesDescriptionView::apply(const Theme& theme) {
    const bool pad = SeriesLayout::isPad();
    if (seriesOverviewLabel_)
        theme.applyToLabel(*seriesOverviewLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Bold,
                           pad ? 16 : 14, false);
    if (descriptionLabel_)
        theme.applyToLabel(*descriptionLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, pad ? 18 : 14,
                           false);
}

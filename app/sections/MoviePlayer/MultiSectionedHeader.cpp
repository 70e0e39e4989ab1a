#include "MoviePlayer/MultiSectionedHeader.h"

#include "foundation/Weak.h"

#include "Views/UIView+AutoLayoutHelpers.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

void MultiSectionedHeader::initWithFrame(const gfx::Rect& frame) {
    containerView_ = ui::View::create();
    labels_.clear();
    ui::CollectionReusableView::initWithFrame(frame);
    AutoLayoutHelpers::addSubviewAndConstrainToBounds(*this, containerView_);
}

// Every label has the same width; the first starts kInset in from the leading edge and the last ends
// kInset in from the trailing edge. Between two labels the gap is twice kInset, so that over the
// two-column grid each title starts kInset into its half, above its column.
void MultiSectionedHeader::configure(const std::vector<std::string>& titles) {
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    containerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (const auto& label : labels_) label->removeFromSuperview();
    labels_.clear();
    std::shared_ptr<ui::View> self = fnd::sharedSelf(this);
    auto constrain = [&](const std::shared_ptr<ui::View>& a, A aa, const std::shared_ptr<ui::View>& b, A ba,
                         double constant) {
        addConstraint(ui::LayoutConstraint::constraintWithItem(a, aa, R::Equal, b, ba, 1, constant));
    };
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto label = ui::View::create<ui::Label>();
        containerView_->addSubview(label);
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        if (i == 0) {
            constrain(label, A::Leading, self, A::Leading, kInset);
        } else {
            constrain(label, A::Leading, labels_.back(), A::Trailing, 2 * kInset);
            constrain(label, A::Width, labels_.back(), A::Width, 0);
        }
        if (i + 1 == titles.size()) constrain(self, A::Trailing, label, A::Trailing, kInset);
        constrain(label, A::Top, self, A::Top, kVerticalMargin);
        constrain(self, A::Bottom, label, A::Bottom, kVerticalMargin);
        label->setText(titles[i]);
        labels_.push_back(label);
    }
}

void MultiSectionedHeader::apply(const Theme& theme) {
    Theme::applyClearBackgroundToView(*this);
    Theme::applyClearBackgroundToView(*containerView_);
    for (const auto& label : labels_)
        theme.applyToLabel(*label, ThemeTextColor::Primary, ThemeFontWeight::Medium, 14.0, false);
}

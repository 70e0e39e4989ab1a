/*
 * Builds a title row from constraints and switches it between a collapsed and an expanded look.
 * The nib factory runs buildViews and then awakeFromNib; after that an owner applies a theme,
 * configures the texts and flips the state with setIsExpanded. The row stores both titles and its
 * expanded flag, and the setters write to a label only when their text belongs to the current
 * state. The supplement is either the built-in pill or a view handed in, and both share one
 * container whose height constraint decides whether it takes room.
 */
#include "Series/VLSeriesExpandingCell.h"

#include <cmath>

#include "Series/VLSeriesLayout.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

using A = ui::LayoutAttribute;
using SeriesLayout::pin;

namespace {

constexpr double kSupplementHeight = 34;

}  // namespace

void VLSeriesExpandingCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLSeriesExpandingCell>();
        cell->setFrame({0, 0, 320, 60});
        // Must come before awakeFromNib, which puts the image, rotation and tint on the arrow and
        // skips all of that while the arrow is null.
        cell->buildViews();
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

std::shared_ptr<VLSeriesExpandingCell> VLSeriesExpandingCell::loadFromNib() {
    // Registers the nib only when its name is still unknown, so a sizing cell can be loaded before
    // any page has registered it. The cast yields null if the name builds some other kind of view.
    if (!ui::Nib::exists(kNibName)) registerNib();
    return std::dynamic_pointer_cast<VLSeriesExpandingCell>(ui::Nib::instantiate(kNibName, nullptr));
}

void VLSeriesExpandingCell::buildViews() {
    auto content = contentView();
    title_ = SeriesLayout::add<ui::Label>(content);
    title_->setNumberOfLines(0);
    title_->setAccessibilityIdentifier("seriesTitle");
    expandedIndicator_ = SeriesLayout::add<ui::ImageView>(content);
    subtitleLabel_ = SeriesLayout::add<ui::Label>(content);
    subtitleLabel_->setNumberOfLines(0);
    supplementaryContainer_ = SeriesLayout::add(content);
    supplementaryView_ = SeriesLayout::add(supplementaryContainer_);
    supplementaryLabel_ = SeriesLayout::add<ui::Label>(supplementaryView_);

    pin(title_, A::Top, content, A::Top, 10);
    titleLeading_ = pin(title_, A::Leading, content, A::Leading, kHorizontalMargin);
    // The title ends 10 points before the arrow. Hiding the arrow changes none of these
    // constraints, so titles wrap at the same width with and without it.
    pin(title_, A::Trailing, expandedIndicator_, A::Leading, -10);
    indicatorTrailing_ = pin(expandedIndicator_, A::Trailing, content, A::Trailing, -kHorizontalMargin);
    pin(expandedIndicator_, A::CenterY, title_, A::CenterY);
    SeriesLayout::size(expandedIndicator_, A::Width, 22);
    SeriesLayout::size(expandedIndicator_, A::Height, 14);
    pin(subtitleLabel_, A::Top, title_, A::Bottom, 2);
    pin(subtitleLabel_, A::Leading, title_, A::Leading);
    pin(subtitleLabel_, A::Trailing, title_, A::Trailing);
    // Kept in a member because setSubtitleText changes its constant: the gap is wanted only when
    // there is a subtitle.
    subtitleBottomOffsetConstraint_ = pin(supplementaryContainer_, A::Top, subtitleLabel_, A::Bottom, 0);
    supplementLeading_ = pin(supplementaryContainer_, A::Leading, content, A::Leading, kHorizontalMargin);
    // An upper limit rather than an equality, so the pill can be as narrow as its text plus 14
    // points on each side, and long text still stops at the margin.
    supplementTrailing_ = pin(supplementaryContainer_, A::Trailing, content, A::Trailing, -kHorizontalMargin,
                              ui::LayoutRelation::LessThanOrEqual);
    // Closes the vertical chain from the top edge to the bottom one, which is what gives a sizing
    // cell its height. Being an inequality, it also lets the real cell be taller than its content.
    pin(supplementaryContainer_, A::Bottom, content, A::Bottom, -10, ui::LayoutRelation::LessThanOrEqual);
    supplementaryHeight_ = SeriesLayout::size(supplementaryContainer_, A::Height, kSupplementHeight);
    pin(supplementaryView_, A::Top, supplementaryContainer_, A::Top);
    pin(supplementaryView_, A::Leading, supplementaryContainer_, A::Leading);
    pin(supplementaryView_, A::Bottom, supplementaryContainer_, A::Bottom);
    pin(supplementaryView_, A::Trailing, supplementaryContainer_, A::Trailing);
    pin(supplementaryLabel_, A::Leading, supplementaryView_, A::Leading, 14);
    pin(supplementaryLabel_, A::Trailing, supplementaryView_, A::Trailing, -14);
    pin(supplementaryLabel_, A::CenterY, supplementaryView_, A::CenterY);
    // The owner's width; the cell's own frame wins where the two differ on screen.
    widthConstraint_ = SeriesLayout::size(content, A::Width, 320, 999);
    setSupplementaryShown(false);
}

// Moves the title, arrow and supplement together; the subtitle follows because it is pinned to the
// title. Trailing constants are negative since they measure inward from the right edge.
void VLSeriesExpandingCell::setHorizontalMargin(double margin) {
    for (const auto& leading : {titleLeading_, supplementLeading_})
        if (leading) leading->setConstant(margin);
    for (const auto& trailing : {indicatorTrailing_, supplementTrailing_})
        if (trailing) trailing->setConstant(-margin);
    setNeedsLayout();
}

void VLSeriesExpandingCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    // A starting value that lasts until apply replaces it with the theme's colour.
    expandedIndicatorUpTintColor_ = gfx::Color::lightText();
    if (expandedIndicator_) {
        // Template rendering draws the image in the view's tint colour, which setIsExpanded and
        // apply rely on to recolour the arrow.
        if (auto arrow = gfx::Image::named("btn_arrow_up"))
            expandedIndicator_->setImage(arrow->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
        expandedIndicator_->setContentMode(ui::ContentMode::ScaleAspectFit);
        // The image points up, so half a turn makes it point down for the collapsed state,
        // matching the initial isExpanded_ of false.
        expandedIndicator_->setTransform(gfx::AffineTransform::makeRotation(M_PI));
        expandedIndicator_->setTintColor(LumenoTheme::defaultTintColor());
    }
}

// Leaves isExpanded_ alone, as the other overloads do: a cell that was expanded stays so, and the
// label then shows the expanded title. An owner that needs a given state has to call setIsExpanded
// itself.
void VLSeriesExpandingCell::configureWithTitleText(const std::optional<std::string>& titleText,
                                                   const std::optional<std::string>& expandedTitleText,
                                                   const std::optional<std::string>& subtitleText,
                                                   const std::optional<std::string>& supplementaryText,
                                                   bool isExpandable, double width) {
    setTitleText(titleText);
    setExpandedTitleText(expandedTitleText);
    setSubtitleText(subtitleText);
    isExpandable_ = isExpandable;
    setSupplementaryText(supplementaryText);
    if (expandedIndicator_) expandedIndicator_->setHidden(!isExpandable);
    if (widthConstraint_) widthConstraint_->setConstant(width);
    // 62 is what the title cannot use with the default margins: 15 on the left, a gap of 10, the
    // arrow's 22 and 15 on the right. A row 320 wide wraps its title at 258.
    if (title_) title_->setPreferredMaxLayoutWidth(std::max(0.0, width - 62));
}

void VLSeriesExpandingCell::configureWithTitleText(const std::optional<std::string>& titleText,
                                                   const std::optional<std::string>& expandedTitleText,
                                                   const std::optional<std::string>& subtitleText,
                                                   const std::shared_ptr<ui::View>& supplementaryView,
                                                   bool isExpandable, double width) {
    setTitleText(titleText);
    setExpandedTitleText(expandedTitleText);
    setSubtitleText(subtitleText);
    isExpandable_ = isExpandable;
    setSupplementaryView(supplementaryView);
    if (expandedIndicator_) expandedIndicator_->setHidden(!isExpandable);
    if (widthConstraint_) widthConstraint_->setConstant(width);
    if (title_) title_->setPreferredMaxLayoutWidth(std::max(0.0, width - 62));
}

void VLSeriesExpandingCell::configureWithTitleText(const std::optional<std::string>& titleText,
                                                   const std::optional<std::string>& expandedTitleText,
                                                   const std::optional<std::string>& subtitleText,
                                                   bool isExpandable, double width) {
    // The typed empty optional selects the text overload, which removes any badge from an earlier
    // use and hides the supplement.
    configureWithTitleText(titleText, expandedTitleText, subtitleText, std::optional<std::string>(),
                           isExpandable, width);
}

void VLSeriesExpandingCell::setTitleText(const std::optional<std::string>& text) {
    titleText_ = text;
    if (!isExpanded_ && title_) title_->setText(text.value_or(""));
}

void VLSeriesExpandingCell::setExpandedTitleText(const std::optional<std::string>& text) {
    expandedTitleText_ = text;
    if (isExpanded_ && title_) title_->setText(text.value_or(""));
}

void VLSeriesExpandingCell::setSubtitleText(const std::optional<std::string>& text) {
    // A missing and an empty subtitle count alike and leave no gap; otherwise the gap is 20 on a
    // tablet and 10 elsewhere.
    const bool present = text && !text->empty();
    if (subtitleBottomOffsetConstraint_)
        subtitleBottomOffsetConstraint_->setConstant(present ? (SeriesLayout::isPad() ? 20 : 10) : 0);
    subtitleText_ = text;
    if (!isExpanded_ && subtitleLabel_) subtitleLabel_->setText(text.value_or(""));
}

void VLSeriesExpandingCell::setSupplementaryShown(bool shown) {
    if (supplementaryContainer_) supplementaryContainer_->setHidden(!shown);
    // A hidden supplement takes no room.
    if (supplementaryHeight_) supplementaryHeight_->setConstant(shown ? kSupplementHeight : 0);
}

void VLSeriesExpandingCell::setSupplementaryText(const std::optional<std::string>& text) {
    // A badge from setSupplementaryView has to leave the container first, or it would lie over the
    // pill.
    if (supplementaryIcon_) {
        supplementaryIcon_->removeFromSuperview();
        supplementaryIcon_.reset();
    }
    if (supplementaryView_) supplementaryView_->setHidden(false);
    if (supplementaryLabel_) supplementaryLabel_->setText(text.value_or(""));
    // Presence decides, not content: an empty string that is present still shows the pill, and
    // only nullopt hides it.
    setSupplementaryShown(text.has_value());
}

void VLSeriesExpandingCell::setSupplementaryView(const std::shared_ptr<ui::View>& view) {
    if (supplementaryIcon_) supplementaryIcon_->removeFromSuperview();
    supplementaryIcon_ = view;
    setSupplementaryShown(true);
    if (!view || !supplementaryContainer_) return;
    // The icon stands in the container in place of the pill.
    if (supplementaryView_) supplementaryView_->setHidden(true);
    // Turned off before pinning, because constraints derived from the view's frame would otherwise
    // compete with the pins below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view must be in the container before it is pinned, as a constraint needs both views in
    // one hierarchy.
    supplementaryContainer_->addSubview(view);
    pin(view, A::Top, supplementaryContainer_, A::Top);
    pin(view, A::Leading, supplementaryContainer_, A::Leading);
    // The badge may be shorter than the container's 34 points, and without a trailing pin it keeps
    // its own width.
    pin(view, A::Bottom, supplementaryContainer_, A::Bottom, 0, ui::LayoutRelation::LessThanOrEqual);
}

void VLSeriesExpandingCell::setIsExpanded(bool expanded) {
    isExpanded_ = expanded;
    if (title_) title_->setText((expanded ? expandedTitleText_ : titleText_).value_or(""));
    // The text changes at once and only the arrow animates. The block holds the arrow weakly and
    // does nothing if the cell is gone by then.
    std::weak_ptr<ui::ImageView> arrow = expandedIndicator_;
    const gfx::Color tint = expanded ? expandedIndicatorUpTintColor_ : LumenoTheme::defaultTintColor();
    ui::View::animate(kArrowDuration, [arrow, expanded, tint] {
        auto view = arrow.lock();
        if (!view) return;
        view->setTransform(expanded ? gfx::AffineTransform::identity()
                                    : gfx::AffineTransform::makeRotation(M_PI));
        view->setTintColor(tint);
    });
}

void VLSeriesExpandingCell::apply(const Theme& theme) {
    const bool pad = SeriesLayout::isPad();
    expandedIndicatorUpTintColor_ = theme.colorForExpandedIndicator();
    // A collapsed arrow keeps the default tint; the new colour reaches it at the next expansion.
    if (isExpanded_ && expandedIndicator_) expandedIndicator_->setTintColor(expandedIndicatorUpTintColor_);
    if (title_)
        theme.applyToLabel(*title_, ThemeTextColor::Primary, ThemeFontWeight::Medium, pad ? 40 : 24, false);
    if (subtitleLabel_)
        theme.applyToLabel(*subtitleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, pad ? 22 : 14,
                           false);
    if (supplementaryView_) {
        supplementaryView_->setBackgroundColor(LumenoTheme::defaultTintColor());
        // Half of the supplement's height of 34, which gives the pill fully round ends.
        supplementaryView_->layer()->setCornerRadius(17);
    }
    if (supplementaryLabel_) {
        supplementaryLabel_->setTextColor(gfx::Color::white());
        theme.applyToLabel(*supplementaryLabel_, ThemeTextColor::OnImage, ThemeFontWeight::Bold,
                           pad ? 16 : 12, false);
    }
}

/*
 * Builds the header's view tree and constraints in code, registered as a nib factory, and fits it
 * to device, theme and item. The factory stores the adjustable constraints in the header and then
 * calls awakeFromNib(), which gives them the device's distances. apply() later sets fonts, colours
 * and the rule's thickness, and bind() fills in the texts. The vertical constraints form an
 * unbroken chain from top to bottom, which is what lets the height be measured from the content.
 */
#include "Home/RecommendedShelfHeaderView.h"

#include "Model/VLItem.h"
#include "Model/VLTagline.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "ui/Label.h"
#include "ui/Nib.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutRelation;

// The texts and the rule start where the shelves' first tiles stand.
constexpr double kSideInset = 20;
constexpr double kSubtitleGap = 2;

// Reads as a = b + constant. Callers put the lower or right-hand edge first, which keeps the
// distances positive.
ui::LayoutConstraintPtr relate(const std::shared_ptr<ui::View>& a, LayoutAttribute attributeA,
                               const std::shared_ptr<ui::View>& b, LayoutAttribute attributeB,
                               double constant = 0) {
    return ui::LayoutConstraint::constraintWithItem(a, attributeA, LayoutRelation::Equal, b, attributeB, 1,
                                                    constant);
}

// A fixed size has no second view, hence the null item and NotAnAttribute.
ui::LayoutConstraintPtr size(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute,
                             double constant) {
    return ui::LayoutConstraint::constraintWithItem(view, attribute, LayoutRelation::Equal, nullptr,
                                                    LayoutAttribute::NotAnAttribute, 1, constant);
}

// Zero lines means no limit, so long text wraps. The autoresizing mask is switched off because its
// generated constraints would conflict with the ones added by hand.
std::shared_ptr<ui::Label> makeLabel() {
    auto label = ui::View::createFromNib<ui::Label>();
    label->setNumberOfLines(0);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
}

}  // namespace

// The values follow the field order of Metrics, where the distance below the rule comes before the
// one above it. On a phone the fixed heights are 5 above the rule, 14 below it, 2 between the
// texts and 12 at the end: 33 plus the rule and the text. On a pad they are 10, 40, 2 and 15, so
// 67.
RecommendedShelfHeaderView::Metrics RecommendedShelfHeaderView::metrics() {
    if (VLAppEnvironment::current().isPad()) return {160, 40, 10, 15, 40, 22};
    return {80, 14, 5, 12, 18, 14};
}

// Must run before a table asks for the nib by name. The factory makes a new header with its own
// constraints on each call, so changing one header's constants leaves the others alone.
void RecommendedShelfHeaderView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::createFromNib<RecommendedShelfHeaderView>();
        header->setFrame({0, 0, 320, 80});
        auto content = header->contentView();
        auto container = ui::View::createFromNib<ui::View>();
        container->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto separator = ui::View::createFromNib<ui::View>();
        separator->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto title = makeLabel();
        auto subtitle = makeLabel();
        // The views are joined before any constraint is added, because a constraint may only
        // relate views that share an ancestor.
        content->addSubview(container);
        container->addSubview(separator);
        container->addSubview(title);
        container->addSubview(subtitle);
        content->addConstraints({relate(container, LayoutAttribute::Top, content, LayoutAttribute::Top),
                                 relate(container, LayoutAttribute::Bottom, content, LayoutAttribute::Bottom),
                                 relate(container, LayoutAttribute::Left, content, LayoutAttribute::Left),
                                 relate(container, LayoutAttribute::Right, content, LayoutAttribute::Right)});
        // From the top: the rule, the title, the subtitle.
        header->separatorTop_ = relate(separator, LayoutAttribute::Top, container, LayoutAttribute::Top);
        // The height of 1 and width of 80 are starting values: awakeFromNib() replaces the width
        // and apply() the height.
        header->separatorHeight_ = size(separator, LayoutAttribute::Height, 1);
        header->separatorWidth_ = size(separator, LayoutAttribute::Width, 80);
        header->separatorBottom_ = relate(title, LayoutAttribute::Top, separator, LayoutAttribute::Bottom);
        header->subtitleBottom_ =
            relate(container, LayoutAttribute::Bottom, subtitle, LayoutAttribute::Bottom);
        // Top, rule, title, subtitle and bottom are linked without a gap. Dropping one vertical
        // link would leave the height undetermined when the header is measured.
        container->addConstraints(
            {header->separatorTop_, header->separatorBottom_, header->subtitleBottom_,
             relate(separator, LayoutAttribute::Left, container, LayoutAttribute::Left, kSideInset),
             relate(title, LayoutAttribute::Left, container, LayoutAttribute::Left, kSideInset),
             relate(container, LayoutAttribute::Right, title, LayoutAttribute::Right, kSideInset),
             relate(subtitle, LayoutAttribute::Top, title, LayoutAttribute::Bottom, kSubtitleGap),
             relate(subtitle, LayoutAttribute::Left, container, LayoutAttribute::Left, kSideInset),
             relate(container, LayoutAttribute::Right, subtitle, LayoutAttribute::Right, kSideInset)});
        separator->addConstraints({header->separatorHeight_, header->separatorWidth_});
        header->containerView_ = container;
        header->separator_ = separator;
        header->titleLabel_ = title;
        header->subtitleLabel_ = subtitle;
        // Called last, because the device constants are written through the stored constraints,
        // and those still null are skipped without notice.
        header->awakeFromNib();
        return std::static_pointer_cast<ui::View>(header);
    });
}

void RecommendedShelfHeaderView::awakeFromNib() {
    TableViewHeaderFooterView::awakeFromNib();
    applyDeviceSpecificConstraints();
}

// Changes the constants of existing constraints and adds none, so it can be called again without
// piling up duplicates.
void RecommendedShelfHeaderView::applyDeviceSpecificConstraints() {
    const auto m = metrics();
    if (separatorWidth_) separatorWidth_->setConstant(m.separatorWidth);
    if (separatorBottom_) separatorBottom_->setConstant(m.separatorBottomDistance);
    if (separatorTop_) separatorTop_->setConstant(m.separatorTopDistance);
    if (subtitleBottom_) subtitleBottom_->setConstant(m.subtitleBottomDistance);
}

void RecommendedShelfHeaderView::applyDeviceSpecificTheme(const Theme& theme) {
    const auto m = metrics();
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Medium, m.titleFontSize,
                           false);
    if (subtitleLabel_)
        theme.applyToLabel(*subtitleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light,
                           m.subtitleFontSize, false);
}

// Fonts and the container follow the theme, but the rule has the same blue in each theme. Its
// height is set in points: at scale 2 it is 0.5, at scale 3 about 0.33.
void RecommendedShelfHeaderView::apply(const Theme& theme) {
    applyDeviceSpecificTheme(theme);
    if (containerView_) theme.applyToView(*containerView_, ThemeViewType::Default);
    if (separator_) separator_->setBackgroundColor(LumenoTheme::dezodiBlueColor());
    // One device pixel on every screen scale.
    if (separatorHeight_) separatorHeight_->setConstant(1.0 / fnd::Device::current().mainScreenScale());
}

// A null item or one without a tagline sets empty strings, so a reused header doesn't keep the
// previous shelf's text. The texts affect the height, so measure after binding.
void RecommendedShelfHeaderView::bind(const std::shared_ptr<VLItem>& item) {
    auto tagline = item ? item->tagline() : nullptr;
    if (titleLabel_) titleLabel_->setText(tagline ? tagline->line1() : std::string());
    if (subtitleLabel_) subtitleLabel_->setText(tagline ? tagline->line2() : std::string());
}

#include "Views/ScrollTabBar/ScrollingTabCell.h"

#include "Theme/AdultModeTheme.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/LayoutConstraint.h"

namespace {

gfx::Color titleColor(bool lit) {
    return lit ? gfx::Color::white() : gfx::Color::white().withAlpha(0.5);
}

}  // namespace

void ScrollingTabCell::initWithFrame(const gfx::Rect& frame) {
    titleLabel_.reset();
    title_.reset();
    CollectionViewCell::initWithFrame(frame);
    setup();
}

void ScrollingTabCell::initWithCoder() {
    titleLabel_.reset();
    title_.reset();
    CollectionViewCell::initWithCoder();
    setup();
}

void ScrollingTabCell::setup() {
    setBackgroundColor(gfx::Color::clear());

    auto label = ui::View::create<ui::Label>();
    label->setFont(
        gfx::Font::named(AdultModeTheme::fontNameForThemeFontWeight(ThemeFontWeight::Regular), 14));
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(titleColor(false));
    titleLabel_ = label;

    contentView()->addSubview(label);
    ui::VisualFormatViews views{{"view", label}};
    auto horizontal = ui::LayoutConstraint::constraintsWithVisualFormat(
        "|-(25)-[view]-(25)-|", ui::LayoutFormatOptions::None, {}, views);
    auto vertical = ui::LayoutConstraint::constraintsWithVisualFormat(
        "V:|-[view]-|", ui::LayoutFormatOptions::None, {}, views);
    // Just under required: the fitting width is still the title's plus 50, and a tab made wider than
    // its title (an even share of the bar) stretches the label instead of breaking the layout.
    label->setContentHuggingPriority(ui::LayoutPriorities::required - 1,
                                     ui::LayoutConstraintAxis::Horizontal);
    contentView()->addConstraints(horizontal);
    contentView()->addConstraints(vertical);
}

void ScrollingTabCell::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    if (titleLabel_) titleLabel_->setText(title_.value_or(std::string()));
}

void ScrollingTabCell::setSelected(bool selected) {
    CollectionViewCell::setSelected(selected);
    if (titleLabel_) titleLabel_->setTextColor(titleColor(selected));
}

void ScrollingTabCell::setHighlighted(bool highlighted) {
    CollectionViewCell::setHighlighted(highlighted);
    // The highlight alone decides: ending it dims a selected tab until its next selection.
    if (titleLabel_) titleLabel_->setTextColor(titleColor(highlighted));
}

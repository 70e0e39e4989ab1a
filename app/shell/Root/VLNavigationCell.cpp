/*
 * Builds the row's two subviews once in initWithStyle; after that the selection and highlight
 * setters only hide or show the strip and leave the rest alone.
 */
#include "Root/VLNavigationCell.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "ui/Label.h"

void VLNavigationCell::initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) {
    ui::TableViewCell::initWithStyle(style, reuseIdentifier);
    using Mask = ui::AutoresizingMask;
    auto content = contentView();
    const auto bounds = content->bounds();
    // The strip is a direct child of the content view and takes its height at creation; the
    // flexible height keeps it full when the row is resized.
    selectionIndicator_ = ui::View::create({{0, 0}, {4, bounds.size.height}});
    selectionIndicator_->setAutoresizingMask(Mask::FlexibleHeight);
    selectionIndicator_->setAccessibilityIdentifier("selectionIndicator");
    content->addSubview(selectionIndicator_);
    // Starting 20 in and 30 narrower than the row leaves 10 free on the right: a 320 wide row
    // gives a title from 20 to 310.
    navigationTitleLabel_ =
        ui::View::create<ui::Label>({{20, 0}, {bounds.size.width - 30, bounds.size.height}});
    navigationTitleLabel_->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
    content->addSubview(navigationTitleLabel_);

    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(LumenoTheme::obsidianColor());
    selectionIndicator_->setBackgroundColor(LumenoTheme::defaultTintColor());
    selectionIndicator_->setHidden(true);
    navigationTitleLabel_->setFont(LumenoTheme::lightFontWithSize(18.0));
    navigationTitleLabel_->setTextColor(gfx::Color::white());
}

void VLNavigationCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // The pointer is null until initWithStyle has made the strip, so an earlier call changes only
    // the base state.
    if (selectionIndicator_) selectionIndicator_->setHidden(!selected);
}

void VLNavigationCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    // A selected row keeps its indicator whatever the highlight does.
    if (selectionIndicator_ && !isSelected()) selectionIndicator_->setHidden(!highlighted);
}

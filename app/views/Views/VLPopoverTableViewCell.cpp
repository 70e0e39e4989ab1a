/*
 * Paints a list row whose selected and highlighted states look different on a pad and on a phone.
 * The indicator bar is built on a pad only, and both state setters drive it through
 * setIndicatorShown. The phone's row background is repainted by setHighlighted alone.
 */
#include "Views/VLPopoverTableViewCell.h"
#include "Utilities/VLAppEnvironment.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "foundation/Device.h"
#include "ui/Label.h"

void VLPopoverTableViewCell::initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) {
    ui::TableViewCell::initWithStyle(style, reuseIdentifier);
    setup();
}

void VLPopoverTableViewCell::setup() {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (isPad()) {
        selectionIndicator_ = ui::View::create({4, 5, 2, 33});
        selectionIndicator_->setBackgroundColor(LumenoTheme::defaultTintColor());
        selectionIndicator_->setAlpha(1);
        contentView()->addSubview(selectionIndicator_);
        setBackgroundColor(gfx::Color::clear());
        contentView()->setBackgroundColor(gfx::Color::clear());
    } else {
        setRowBackground(LumenoTheme::defaultBackgroundColor());
    }
    auto text = textLabel();
    text->setFont(LumenoTheme::lightFontWithSize(18));
    text->setTextColor(LumenoTheme::lightTableCellSeparatorColor());
    text->setBackgroundColor(gfx::Color::clear());
    if (auto detail = detailTextLabel()) {  // none in the default style
        detail->setFont(LumenoTheme::lightFontWithSize(12));
        detail->setTextColor(LumenoTheme::slabColor());
        detail->setBackgroundColor(gfx::Color::clear());
    }
}

void VLPopoverTableViewCell::setRowBackground(const gfx::Color& color) {
    setBackgroundColor(color);
    contentView()->setBackgroundColor(color);
    // The accessory isn't coloured through the content view, so it needs the colour itself to
    // match the row.
    if (auto accessory = accessoryView()) accessory->setBackgroundColor(color);
}

void VLPopoverTableViewCell::setIndicatorShown(bool shown) {
    // On a phone the indicator was never created, and this call does nothing.
    if (selectionIndicator_) selectionIndicator_->setHidden(!shown);
}

void VLPopoverTableViewCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // The row background isn't touched here: a phone row keeps what setHighlighted painted last.
    setIndicatorShown(selected);
}

void VLPopoverTableViewCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    // Ending the highlight of a selected row matches neither branch, so its indicator and
    // background stay. They are reset only when the highlight ends while the row is not selected.
    if (highlighted) {
        if (!isPad()) setRowBackground(LumenoTheme::tableCellHighlightColor());
        setIndicatorShown(true);
    } else if (!isSelected()) {
        if (!isPad()) setRowBackground(LumenoTheme::defaultBackgroundColor());
        setIndicatorShown(false);
    }
}

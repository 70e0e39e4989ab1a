/*
 * Lays out a two-line receiver row with a check mark at its right, and registers a factory for it
 * under a nib name. Creation builds the subviews and then styles them, while waking from a nib
 * only styles them. Selection is shown through the opacity of the check mark alone, so the layout
 * is the same for selected and unselected rows.
 */
#include "GoogleCast/VLCustomActionSheetCell.h"

#include "GoogleCast/VLCastLayout.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

void VLCustomActionSheetCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        // Cells made here carry the reuse identifier "Cell", which differs from the nib name they
        // are registered under.
        auto cell =
            ui::TableViewCell::create<VLCustomActionSheetCell>(ui::TableViewCellStyle::Default, "Cell");
        return std::static_pointer_cast<ui::View>(cell);
    });
}

void VLCustomActionSheetCell::initWithStyle(ui::TableViewCellStyle style,
                                            const std::string& reuseIdentifier) {
    ui::TableViewCell::initWithStyle(style, reuseIdentifier);
    build();
    setup();
}

void VLCustomActionSheetCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    setup();
}

void VLCustomActionSheetCell::build() {
    using namespace VLCastLayout;
    using A = ui::LayoutAttribute;
    auto content = contentView();
    selectedImageView_ = ui::ImageView::create(gfx::Image::named("icon_check"));
    titleLabel_ = ui::View::create<ui::Label>();
    deviceNameLabel_ = ui::View::create<ui::Label>();
    addAll(content, {selectedImageView_, titleLabel_, deviceNameLabel_});
    // Down the row, the title takes 8 to 32 and the model name 33 to 49. Across it, the mark and
    // its gaps take 16 + 20 + 8 = 44 points at the right, so in a content view 320 wide both texts
    // run from 48 to 276.
    content->addConstraints(
        {pin(titleLabel_, A::Leading, content, A::Leading, 48),
         pin(titleLabel_, A::Trailing, selectedImageView_, A::Leading, -8),
         pin(titleLabel_, A::Top, content, A::Top, 8), fixed(titleLabel_, A::Height, 24),
         pin(deviceNameLabel_, A::Leading, titleLabel_, A::Leading),
         pin(deviceNameLabel_, A::Trailing, titleLabel_, A::Trailing),
         pin(deviceNameLabel_, A::Top, titleLabel_, A::Bottom, 1), fixed(deviceNameLabel_, A::Height, 16),
         pin(selectedImageView_, A::Trailing, content, A::Trailing, -16),
         pin(selectedImageView_, A::CenterY, content, A::CenterY), fixed(selectedImageView_, A::Width, 20),
         fixed(selectedImageView_, A::Height, 20)});
}

void VLCustomActionSheetCell::setup() {
    // Waking can come before build; the title label stands for all three views, which are made
    // together.
    if (!titleLabel_) return;
    // The mark starts hidden but keeps its place, because the title's trailing edge is pinned to
    // it.
    selectedImageView_->setAlpha(0);
    titleLabel_->setFont(LumenoTheme::regularFontWithSize(18));
    titleLabel_->setTextColor(LumenoTheme::dezodiBlueColor());
    deviceNameLabel_->setFont(LumenoTheme::regularFontWithSize(12));
    deviceNameLabel_->setTextColor(gfx::Color::darkText());
    // Turns off the table's own highlight, leaving the check mark as the sign of selection.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void VLCustomActionSheetCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // The base class may select a cell before build has made the mark, hence the check. The
    // animated flag goes only to the base class; the opacity is set directly.
    if (selectedImageView_) selectedImageView_->setAlpha(selected ? 1 : 0);
}

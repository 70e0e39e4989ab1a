/*
 * Builds a list section header in code and registers that builder under the nib name, so loading
 * the nib by name runs it. Both ways of creating a header, by frame or by nib, end in setup, which
 * sets the transparency; colours and font come later through apply.
 */
#include "ScreenKit/VLSectionHeader.h"

#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

void VLSectionHeader::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::createFromNib<VLSectionHeader>();
        header->setFrame({0, 0, 320, 22});
        header->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
        auto label = ui::View::createFromNib<ui::Label>();
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The label joins the header before the constraints do, since constraints need both views
        // in one hierarchy. At the initial width of 320 the label gets 320 - 15 - 15 = 290.
        header->addSubview(label);
        header->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
            "|-15-[titleLabel]-15-|", ui::LayoutFormatOptions{}, {}, {{"titleLabel", label}}));
        header->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
            "V:|[titleLabel]|", ui::LayoutFormatOptions{}, {}, {{"titleLabel", label}}));
        header->setTitleLabel(label);
        header->awakeFromNib();
        return std::static_pointer_cast<ui::View>(header);
    });
}

void VLSectionHeader::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLSectionHeader::awakeFromNib() {
    ui::View::awakeFromNib();
    setup();
}

void VLSectionHeader::setup() {
    setAlpha(kAlpha);
}

void VLSectionHeader::apply(const Theme& theme) {
    theme.applyToView(*this, ThemeViewType::Default);
    // A header created without the nib builder has no label until one is set, so only its
    // background is themed.
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::Tint, ThemeFontWeight::Medium, 16, false);
}

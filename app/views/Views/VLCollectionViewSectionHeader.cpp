/*
 * Draws a titled header whose type decides the title's case and themed colour. Setup gives default
 * colours, which applying a theme then replaces. The type is read only when the text is set or the
 * theme applied, so it must be set before both.
 */
#include "Views/VLCollectionViewSectionHeader.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"
#include "foundation/Strings.h"
#include "ui/Nib.h"

void VLCollectionViewSectionHeader::initWithFrame(const gfx::Rect& frame) {
    CollectionReusableView::initWithFrame(frame);
    setup();
    headerType_ = 0;
}

void VLCollectionViewSectionHeader::awakeFromNib() {
    CollectionReusableView::awakeFromNib();
    setup();
}

void VLCollectionViewSectionHeader::setup() {
    // Slightly translucent, so content passing beneath a pinned header shows through faintly.
    setBackgroundColor(LumenoTheme::defaultBackgroundColor().withAlpha(0.9));
    if (auto label = titleLabel()) label->setTextColor(LumenoTheme::defaultTintColor());
}

void VLCollectionViewSectionHeader::setTitleLabelText(const std::string& text) {
    // The case is fixed at this moment: changing the type later does not convert a title already
    // shown.
    if (auto label = titleLabel()) label->setText(headerType_ != 0 ? fnd::uppercase(text) : text);
}

void VLCollectionViewSectionHeader::apply(const Theme& theme) {
    // The header itself is themed even when it has no label.
    theme.applyToView(*this, ThemeViewType::Default);
    auto label = titleLabel();
    if (!label) return;
    const bool pad = isPad();
    // Type 0 takes the tint colour, other types the secondary one; the size is 16 on a pad and 14
    // elsewhere.
    theme.applyToLabel(*label, headerType_ == 0 ? ThemeTextColor::Tint : ThemeTextColor::Secondary,
                       ThemeFontWeight::Bold, pad ? 16 : 14, false);
}

void VLCollectionViewSectionHeader::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::createFromNib<VLCollectionViewSectionHeader>();
        header->setFrame({0, 0, 1024, 22});
        auto label = ui::View::createFromNib<ui::Label>();
        // Leaves 12 points free on the right too, and the flexible width keeps both margins.
        label->setFrame({12, 0, 1000, 22});
        label->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
        header->addSubview(label);
        header->setTitleLabel(label);
        // Setup colours the label, so the outlet is set before waking.
        header->awakeFromNib();
        return std::static_pointer_cast<ui::View>(header);
    });
}

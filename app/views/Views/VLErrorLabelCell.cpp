/*
 * Builds a collection cell whose one label carries a fixed, localized message. The nib factory
 * creates the label and connects it, then awakeFromNib runs setup, which writes the text.
 */
#include "Views/VLErrorLabelCell.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "ui/Label.h"
#include "ui/Nib.h"

void VLErrorLabelCell::initWithFrame(const gfx::Rect& frame) {
    ui::CollectionViewCell::initWithFrame(frame);
    setup();
}

void VLErrorLabelCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    setup();
}

void VLErrorLabelCell::setup() {
    // The outlet is weak and may be empty, as in a cell made by frame alone; then no text is set.
    if (auto label = errorLabel())
        label->setText(localized("Sorry, there doesn't seem to be anything in this list."));
}

void VLErrorLabelCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLErrorLabelCell>();
        cell->setFrame({0, 0, 320, 60});
        // Leaves 15 points on either side of the 320 wide cell (15 + 290 = 305), and the flexible
        // mask stretches the label as the cell grows.
        auto label = ui::View::create<ui::Label>(gfx::Rect{15, 0, 290, 60});
        label->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setFont(LumenoTheme::lightFontWithSize(16));
        label->setTextColor(LumenoTheme::grayTextColor());
        cell->contentView()->addSubview(label);
        // The label must be connected before awakeFromNib, or setup would find nothing to write
        // to.
        cell->setErrorLabel(label);
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

/*
 * Supplies a section header whose blur panel and label are held weakly, the view hierarchy being
 * what keeps them alive. The nib builder wires both, then wakes the header, which styles the
 * panel.
 */
#include "Views/VLBlurSectionHeader.h"

#include "ui/Nib.h"

void VLBlurSectionHeader::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setup();
}

void VLBlurSectionHeader::awakeFromNib() {
    View::awakeFromNib();
    setup();
}

void VLBlurSectionHeader::setup() {
    // Without a panel nothing is styled, and a panel set later stays unstyled until setup runs
    // again.
    if (auto panel = blurBackground()) panel->setBlurBarStyle(ui::BarStyle::Black);
}

void VLBlurSectionHeader::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto header = ui::View::createFromNib<VLBlurSectionHeader>();
        header->setFrame({0, 0, 320, 30});
        // The panel copies the header's bounds, so the frame is set before this.
        auto panel = ui::View::create<VLBlurView>(header->bounds());
        panel->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
        header->addSubview(panel);
        auto label = ui::View::create<ui::Label>({15, 0, 290, 30});
        label->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
        header->addSubview(label);
        header->setBlurBackground(panel);
        header->setTextLabel(label);
        // Called by hand after the outlets are set, since setup looks for the panel through its
        // outlet.
        header->awakeFromNib();
        return std::static_pointer_cast<ui::View>(header);
    });
}

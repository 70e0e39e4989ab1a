/*
 * Adds the views to the caller's root and returns them in a struct, with `pad` alone choosing
 * between the tablet and phone layouts.
 */
#include "Root/VLErrorPanel.h"

#include "Views/VLBlurView.h"
#include "ui/View.h"

VLErrorPanel VLAddErrorPanel(ui::View& root, bool pad, gfx::Size padPanelSize) {
    using Mask = ui::AutoresizingMask;
    const gfx::Rect area = root.bounds();
    VLErrorPanel panel;
    if (pad) {
        panel.blur = ui::View::create<VLBlurView>(area);
        panel.blur->setAutoresizingMask(Mask::FlexibleWidth | Mask::FlexibleHeight);
        panel.blur->setAccessibilityIdentifier("backgroundBlurView");
        // Goes in before the container so that it lies beneath it; on a phone `blur` stays null.
        root.addSubview(panel.blur);
    }
    // A 540 x 400 panel in a 1024 x 768 root starts at (242, 184).
    const gfx::Rect frame = pad ? gfx::Rect{{(area.size.width - padPanelSize.width) / 2,
                                             (area.size.height - padPanelSize.height) / 2},
                                            padPanelSize}
                                : area;
    panel.container = ui::View::create(frame);
    panel.container->setAccessibilityIdentifier("containerAlertView");
    panel.container->setBackgroundColor(gfx::Color::clear());
    // Flexible margins keep the tablet panel's size and centring when the root resizes.
    panel.container->setAutoresizingMask(pad ? Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin |
                                                   Mask::FlexibleTopMargin | Mask::FlexibleBottomMargin
                                             : Mask::FlexibleWidth | Mask::FlexibleHeight);
    root.addSubview(panel.container);
    return panel;
}

#pragma once
// The frame both full-screen error screens lay their content in: on a tablet a blur over the whole
// window under a centred panel of the given size, on a phone the whole screen as the panel.

#include <memory>

#include "graphics/Geometry.h"

namespace ui {
class View;
}
class VLBlurView;

struct VLErrorPanel {
    std::shared_ptr<VLBlurView> blur;  // tablet only
    std::shared_ptr<ui::View> container;
};

// Adds the blur (tablet) and the panel ("containerAlertView") to `root`.
VLErrorPanel VLAddErrorPanel(ui::View& root, bool pad, gfx::Size padPanelSize);

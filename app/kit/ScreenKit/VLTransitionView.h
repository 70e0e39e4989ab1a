#pragma once
// Screens that take part in the zoom and player transitions name the view that moves.

#include <memory>
#include <optional>

#include "graphics/Geometry.h"

namespace ui {
class View;
}

class VLTransitionView {
  public:
    virtual ~VLTransitionView() = default;
    // The view that zooms: the chosen tile's image on the source side, the target image on the other.
    virtual std::shared_ptr<ui::View> viewForTransition() = 0;
    // Where the zooming image starts or ends, in the transition's container view; used unchanged.
    virtual std::optional<gfx::Rect> targetRectForTransitionView() { return std::nullopt; }
};

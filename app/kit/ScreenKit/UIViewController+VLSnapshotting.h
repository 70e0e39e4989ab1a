#pragma once
// The masked snapshot that the zoom and tablet series transitions put in place of the screen they
// leave: a screen-sized picture of the controller's view with one rectangle filled in the view's
// background colour, so no second copy of the moving image shows.

#include <memory>

#include "graphics/Geometry.h"

namespace ui {
class ImageView;
class ViewController;
}  // namespace ui

namespace VLSnapshotting {

std::shared_ptr<ui::ImageView> snapshotMaskingRect(ui::ViewController& controller, const gfx::Rect& rect);

}  // namespace VLSnapshotting

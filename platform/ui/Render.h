#pragma once
// Drawing the view tree: a view and its subtree composited into a bitmap, as the screen would show
// it. The tree's state is drawn as it is now, with the presentation values of running animations.
//
//   gfx::ImagePtr picture = ui::render(*window, 2);        // the window's bounds at 2 pixels a point
//   gfx::ImagePtr screen = ui::renderScreen(2);            // every visible window, by level
//   fnd::Result<void> written = ui::writeScreenPNG("/tmp/home.png");  // as a capture of the device
//
// What is drawn, back to front for each layer: its shadow (blurred, at its offset; not when it
// clips to its bounds), the backdrop of a visual-effect view or a translucent toolbar (what
// lies under it, blurred), the
// background colour (rounded by the corner radius), the layer's contents image, its own drawing
// (drawRect of a view, drawInContext of a gradient or custom layer), its sublayers by zPosition, and
// its border. Clipping to bounds follows the corner radius; a mask layer masks by its alpha. Opacity
// applies to the layer and its sublayers as one group. Hidden layers and layers at opacity 0 draw
// nothing.
//
// Rendering does not lay out: callers that want pending layout applied first call layoutIfNeeded
// (snapshots taken after screen updates and the PNG writer do).

#include <memory>
#include <optional>
#include <string>

#include "foundation/Result.h"
#include "graphics/Color.h"
#include "graphics/Image.h"

namespace gfx {
class DrawingContext;
}

namespace ui {

class Layer;
class View;

// The view and its subtree over its bounds, at `scale` pixels per point (0: the default display
// scale). Nothing for empty bounds.
gfx::ImagePtr render(const View& view, double scale = 0);

// The same into `context`, whose current transform is taken as the view's bounds coordinates.
// `context` must be the thread's current drawing context (views draw into the current one).
void renderInContext(const View& view, gfx::DrawingContext& context);

// A layer and its sublayers into `context`: placed at the layer's position and transform when
// `placed` (the context being in the superlayer's coordinates), else in the layer's bounds
// coordinates. The same rules as for views; `context` must be the current one.
void renderLayerInContext(const Layer& layer, gfx::DrawingContext& context, bool placed);

// Every visible window of the application, back to front (by level, then by the order shown), over
// the main screen's bounds. Nothing when the screen is empty.
gfx::ImagePtr renderScreen(double scale = 0);

// The same into `context` (the screen's top left at its origin), over what it holds, or over
// `background` filling the whole context: a window that draws straight into its display's pixels.
// What a layer drawn later covers with opaque paint (a playing video) is not drawn beneath it.
// `context` must be the current one.
void renderScreenInContext(gfx::DrawingContext& context,
                           const std::optional<gfx::Color>& background = std::nullopt);

// Lays out the key window and writes it as a PNG file at `path` (written whole or not at all).
fnd::Result<void> writeKeyWindowPNG(const std::string& path, double scale = 2);

// Lays out every visible window and writes the screen as a PNG file at `path`, as a capture of the
// device shows it: the windows back to front with their alpha, over black where none covers it. An
// error when no window is visible.
fnd::Result<void> writeScreenPNG(const std::string& path, double scale = 2);

// Writes numbered pictures of the screen (writeScreenPNG) into a folder: "DIR/01-<screen>.png",
// "DIR/02-<screen>.png"... The screen name is reduced to letters, digits, '-' and '_' so that it can
// never leave the folder.
class SnapshotWriter {
  public:
    explicit SnapshotWriter(std::string directory, double scale = 2);
    // Writes the next picture and answers its path, or the error (and the number stays free for the
    // next picture).
    fnd::Result<std::string> writeScreen(const std::string& screenName);
    int count() const { return next_ - 1; }
    const std::string& directory() const { return directory_; }

    // "Home Screen/2" -> "Home-Screen-2"; empty names become "screen".
    static std::string safeName(const std::string& screenName);

  private:
    std::string directory_;
    double scale_;
    int next_ = 1;
};

}  // namespace ui

/*
 * Puts each point to the delegate first; without a delegate the normal hit test decides.
 */
#include "MoviePlayer/VLChainPlayHitTestView.h"

std::shared_ptr<ui::View> VLChainPlayHitTestView::hitTest(gfx::Point point, const ui::Event* event) {
    auto handler = delegate();
    if (handler && !handler->shouldHandleHitWithPoint(point)) return nullptr;
    return ui::View::hitTest(point, event);
}

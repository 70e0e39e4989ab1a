/*
 * Widens and heightens the platform's natural size by the title insets: 10 left and right add 20.
 */
#include "Views/VLButtonThatRespectsTitleEdgeInsets.h"

gfx::Size VLButtonThatRespectsTitleEdgeInsets::intrinsicContentSize() const {
    gfx::Size size = ui::Button::intrinsicContentSize();
    gfx::EdgeInsets insets = titleEdgeInsets();
    return {size.width + insets.left + insets.right, size.height + insets.top + insets.bottom};
}

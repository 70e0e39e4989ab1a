#include "Views/UIViewWithAlignmentRectInsets.h"

void UIViewWithAlignmentRectInsets::setAlignmentRectInsets(const gfx::EdgeInsets& insets) {
    insets_ = insets;
    // The layout engine reads alignment insets once per pass: ask for a new one.
    setNeedsUpdateConstraints();
    invalidateIntrinsicContentSize();
}

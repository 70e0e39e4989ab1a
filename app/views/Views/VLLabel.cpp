/*
 * Passes each changed bounds width on as the label's wrapping width.
 */
#include "Views/VLLabel.h"

void VLLabel::setBounds(const gfx::Rect& bounds) {
    ui::Label::setBounds(bounds);
    // An unchanged width requests no constraint update, which lets layout settle.
    if (bounds.width() != preferredMaxLayoutWidth()) {
        setPreferredMaxLayoutWidth(bounds.width());
        setNeedsUpdateConstraints();
    }
}

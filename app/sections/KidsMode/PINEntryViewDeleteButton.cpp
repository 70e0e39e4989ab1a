/*
 * Fades the key by changing its alpha and records the new visibility at once, so visible() already
 * answers correctly during the fade.
 */
#include "KidsMode/PINEntryViewDeleteButton.h"

void PINEntryViewDeleteButton::setVisible(bool visible, bool animated) {
    visible_ = visible;
    const double alpha = visible ? 1 : 0;
    if (!animated) {
        setAlpha(alpha);
        return;
    }
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(animationDuration, [weak, alpha] {
        if (auto self = weak.lock()) self->setAlpha(alpha);
    });
}

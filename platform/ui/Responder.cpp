#include "ui/Responder.h"

#include "ui/Window.h"

namespace ui {

std::shared_ptr<Window> windowOf(View& view) {
    return std::dynamic_pointer_cast<Window>(view.window());
}

std::shared_ptr<const Window> windowOf(const View& view) {
    return std::dynamic_pointer_cast<const Window>(view.window());
}

std::shared_ptr<View> currentFirstResponder(const View& view) {
    auto window = windowOf(view);
    return window ? window->firstResponder() : nullptr;
}

bool claimFirstResponder(View& view) {
    auto window = windowOf(view);
    auto self = view.weak_from_this().lock();
    if (!window || !self) return false;
    if (auto current = window->firstResponder(); current && current != self) {
        if (!current->resignFirstResponder()) return false;
        // The resigning responder's callbacks may have moved this view out of the window.
        if (windowOf(view) != window) return false;
    }
    window->setFirstResponder(self);
    return true;
}

void releaseFirstResponder(View& view) {
    auto window = windowOf(view);
    if (window && window->firstResponder().get() == &view) window->setFirstResponder(nullptr);
}

}  // namespace ui

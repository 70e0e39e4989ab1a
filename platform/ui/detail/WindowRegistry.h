#pragma once
// Internal: the application's bookkeeping of windows, shared by Application.cpp and Window.cpp.

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/Application.h"

namespace ui {

class Window;

struct Application::WindowRegistry {
    std::vector<std::weak_ptr<Window>> windows;  // in creation order
    std::weak_ptr<Window> key;
    std::uint64_t nextOrder = 1;

    void add(const std::shared_ptr<Window>& window) {
        std::erase_if(windows, [](const auto& w) { return w.expired(); });
        windows.push_back(window);
    }
    void remove(const Window* window) {
        std::erase_if(windows, [window](const auto& w) {
            auto held = w.lock();
            return !held || held.get() == window;
        });
    }
};

}  // namespace ui

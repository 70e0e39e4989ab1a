/*
 * Puts a button on a screen when an environment variable is exactly "1", and lets it open the
 * debug screen and close it again. The button's action owns the entry, and the entry holds the
 * screen and the button weakly, so no ownership cycle forms, and open and configurationDidFinish
 * lock the screen before using it.
 */
#include "QA/DebugMenu.h"

#include <cstdlib>
#include <string_view>

#include "ui/Button.h"
#include "ui/View.h"

bool DebugMenu::isEnabled() {
    const char* value = std::getenv(kDebugMenuSetting);
    return value && std::string_view(value) == "1";
}

std::shared_ptr<DebugMenu> DebugMenu::installIn(const std::shared_ptr<ui::ViewController>& screen) {
    if (!isEnabled() || !screen) return nullptr;
    auto entry = std::make_shared<DebugMenu>();
    entry->screen_ = screen;
    auto root = screen->view();
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setTitle("Debug", ui::ControlState::Normal);
    button->setAccessibilityIdentifier("debugMenuButton");
    // The 80 wide button ends 8 short of the right edge: on a 320 wide view it runs from 232 to
    // 312.
    button->setFrame({{root->bounds().size.width - 88, 24}, {80, 32}});
    button->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin |
                                ui::AutoresizingMask::FlexibleBottomMargin);
    button->addAction([entry](const ui::ControlPtr&, const ui::Event*) { entry->open(); },
                      ui::ControlEvents::TouchUpInside);
    root->addSubview(button);
    entry->button_ = button;
    return entry;
}

void DebugMenu::open() {
    auto screen = screen_.lock();
    if (!screen || screen->presentedViewController()) return;
    auto debug = ui::ViewController::create<DebugViewController>();
    debug->setDelegate(shared_from_this());
    screen->presentViewController(debug, true);
}

void DebugMenu::configurationDidFinish() {
    // What the sign-in screen does: dismiss whatever it presents, the debug screen.
    if (auto screen = screen_.lock()) {
        if (screen->presentedViewController()) screen->dismissViewControllerAnimated(true);
    }
}

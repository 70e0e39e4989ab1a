/*
 * Fills the view with one custom button and lays a hidden arrow strip over its bottom edge, then
 * ties the arrow's opacity to two notifications. Both initialisers run the base first and end in
 * setup(), which builds the subviews before it subscribes. From then on the menu's displayed and
 * hidden notifications drive fadeArrowTo().
 */
#include "ScreenKit/VLMainMenuButton.h"

#include "ScreenKit/VLContentDrawer.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

void VLMainMenuButton::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLMainMenuButton::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

void VLMainMenuButton::setup() {
    const auto area = bounds();
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(area);
    button->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    button->setImage(gfx::Image::named("btn_navbar_stacknav"), ui::ControlState::Normal);
    button->setAccessibilityIdentifier(kButtonIdentifier);
    addSubview(button);
    button_ = button;
    // The strip takes the lowest 8 points: in a view 44 points high it starts at y 36.
    auto arrow = ui::View::create<ui::ImageView>({{0, area.size.height - 8}, {area.size.width, 8}});
    arrow->setImage(gfx::Image::named("menu_arrow"));
    arrow->setContentMode(ui::ContentMode::Center);
    arrow->setAlpha(0);
    arrow->setAccessibilityIdentifier("arrowImage");
    addSubview(arrow);
    arrowImage_ = arrow;

    // The handlers capture nothing and work on the `self` passed to them, so the subscriptions
    // stored in this object do not keep it alive.
    std::weak_ptr<VLMainMenuButton> weak = fnd::sharedSelf(this);
    auto& center = fnd::NotificationCenter::defaultCenter();
    displayedObserver_ = center.addObserver(kVLNotificationMainMenuDisplayed, nullptr, weak,
                                            [](const std::shared_ptr<VLMainMenuButton>& self,
                                               const fnd::Notification&) { self->fadeArrowTo(1.0); });
    hiddenObserver_ = center.addObserver(kVLNotificationMainMenuHidden, nullptr, weak,
                                         [](const std::shared_ptr<VLMainMenuButton>& self,
                                            const fnd::Notification&) { self->fadeArrowTo(0.0); });
}

void VLMainMenuButton::fadeArrowTo(double alpha) {
    // Held weakly, so an arrow that is gone by then is skipped.
    std::weak_ptr<ui::ImageView> weakArrow = arrowImage_;
    ui::View::animate(kArrowFadeDuration, [weakArrow, alpha] {
        if (auto arrow = weakArrow.lock()) arrow->setAlpha(alpha);
    });
}

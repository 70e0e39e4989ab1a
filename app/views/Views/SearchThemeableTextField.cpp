/*
 * Sets up the search field's side views, reserves room for them around the text and ties the
 * highlighted state to keyboard focus. The rectangle overrides belong together: the text's margins
 * have to clear the magnifier and the clear button. Clearing goes through clearButtonPressed,
 * which repeats by hand what typing would trigger.
 */
#include "Views/SearchThemeableTextField.h"

#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

void SearchThemeableTextField::initWithCoder() {
    ThemeableTextField::initWithCoder();
    setup();
}

void SearchThemeableTextField::setup() {
    auto magnifier = ui::View::create<ui::ImageView>();
    // Template images are drawn in the view's tint colour, so the icons can follow a theme.
    if (auto image = gfx::Image::named("btn_search_searchbar"))
        magnifier->setImage(image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    magnifier->sizeToFit();
    magnifier->setContentMode(ui::ContentMode::Left);
    setLeftView(magnifier);
    setLeftViewMode(ui::TextFieldViewMode::Always);

    auto clear = ui::View::create<ui::Button>();
    if (auto image = gfx::Image::named("btn_search_x")) {
        auto templateImage = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
        clear->setFrame({0, 0, templateImage->size().width, templateImage->size().height});
        clear->setImage(templateImage, ui::ControlState::Normal);
    }
    clear->addTarget(fnd::sharedSelf(this), &SearchThemeableTextField::clearButtonPressed,
                     ui::ControlEvents::TouchUpInside);
    setRightView(clear);
    setRightViewMode(ui::TextFieldViewMode::Always);
    // The view mode keeps the button in place at all times; its alpha alone decides whether it
    // shows.
    clear->setAlpha(0);

    setClearButtonMode(ui::TextFieldViewMode::Never);
}

gfx::Rect SearchThemeableTextField::leftViewRectForBounds(const gfx::Rect& bounds) const {
    gfx::Rect rect = ThemeableTextField::leftViewRectForBounds(bounds);
    // The magnifier takes x from 8 to 28, just short of the text, which starts 30 from the field's
    // left edge.
    rect.origin.x = 8;
    rect.size.width = 20;
    return rect;
}

gfx::Rect SearchThemeableTextField::rightViewRectForBounds(const gfx::Rect& bounds) const {
    gfx::Rect rect = ThemeableTextField::rightViewRectForBounds(bounds);
    rect.origin.x -= 8;
    return rect;
}

// Leaves 30 on each side: a field 300 wide has 240 for text.
gfx::Rect SearchThemeableTextField::textRectForBounds(const gfx::Rect& bounds) const {
    return gfx::Rect{bounds.origin.x + 30, bounds.origin.y, bounds.size.width - 60, bounds.size.height};
}

gfx::Rect SearchThemeableTextField::editingRectForBounds(const gfx::Rect& bounds) const {
    return textRectForBounds(bounds);
}

gfx::Rect SearchThemeableTextField::placeholderRectForBounds(const gfx::Rect& bounds) const {
    // The line is drawn from the rectangle's top and then moved down by the baseline offset: start it
    // that much above where a centred line begins.
    gfx::Rect rect = ThemeableTextField::placeholderRectForBounds(bounds);
    const double line = font().lineHeight();
    rect.origin.y = bounds.midY() - line / 2 + kPlaceholderBaselineOffset;
    // The height shrinks by the offset added to the top, so the rectangle still ends half a line
    // below the middle.
    rect.size.height = line - kPlaceholderBaselineOffset;
    return rect;
}

// The highlight follows the result, so a refused focus leaves the field plain.
bool SearchThemeableTextField::becomeFirstResponder() {
    const bool became = ThemeableTextField::becomeFirstResponder();
    setHighlighted(became);
    return became;
}

bool SearchThemeableTextField::resignFirstResponder() {
    // Read before the base call, which can change it. The highlight stays only if the field had
    // the focus and refused to give it up.
    const bool wasFirstResponder = isFirstResponder();
    const bool resigned = ThemeableTextField::resignFirstResponder();
    setHighlighted(wasFirstResponder && !resigned);
    return resigned;
}

void SearchThemeableTextField::clearButtonPressed(const std::shared_ptr<ui::Button>&) {
    // Keeps the field alive while observers of the notification run.
    auto protector = shared_from_this();
    setText("");
    fnd::NotificationCenter::defaultCenter().post(ui::kTextFieldTextDidChangeNotification, protector);
    if (auto right = rightView()) right->setAlpha(0);
    // As the platform's clear button does: what is typed next goes into the emptied field.
    becomeFirstResponder();
}

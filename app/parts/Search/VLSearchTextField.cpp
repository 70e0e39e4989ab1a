/*
 * Styles a text field for searching, with a magnifier on the left, its own clear button on the
 * right and a placeholder it draws itself. Setup runs from both ways of creating the field and
 * installs fresh side views each time. Clearing changes the text in code and then posts the text
 * change notification itself, so observers follow it as they would follow typing.
 */
#include "Search/VLSearchTextField.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "foundation/NotificationCenter.h"
#include "graphics/DrawingContext.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

void VLSearchTextField::initWithFrame(const gfx::Rect& frame) {
    ui::TextField::initWithFrame(frame);
    setup();
}

void VLSearchTextField::awakeFromNib() {
    ui::TextField::awakeFromNib();
    setup();
}

void VLSearchTextField::setup() {
    setBorderStyle(ui::TextBorderStyle::None);

    auto magnifier = ui::View::create<ui::ImageView>();
    magnifier->setImage(gfx::Image::named("btn_search_searchbar"));
    magnifier->setContentMode(ui::ContentMode::Left);
    setLeftView(magnifier);
    setLeftViewMode(ui::TextFieldViewMode::Always);

    auto clear = ui::View::create<ui::Button>();
    // Without the image the button keeps its default frame but is still labelled, wired up and
    // installed.
    if (auto image = gfx::Image::named("btn_search_x")) {
        clear->setFrame({0, 0, image->size().width, image->size().height});
        clear->setImage(image, ui::ControlState::Normal);
    }
    clear->setAccessibilityLabel("Clear text");
    clear->addTarget(fnd::sharedSelf(this), &VLSearchTextField::clearButtonPressed,
                     ui::ControlEvents::TouchUpInside);
    setRightView(clear);
    setRightViewMode(ui::TextFieldViewMode::Always);
    // The button starts transparent. Showing it once there is text is left to the owner, as
    // VLCustomSearchBar does in updateClearButton.
    clear->setAlpha(0);

    // The built-in clear button is switched off because the right view takes its place.
    setClearButtonMode(ui::TextFieldViewMode::Never);
    setFont(LumenoTheme::lightFontWithSize(14));
}

gfx::Rect VLSearchTextField::leftViewRectForBounds(const gfx::Rect& bounds) const {
    gfx::Rect rect = ui::TextField::leftViewRectForBounds(bounds);
    // The icon spans x from 8 to 28 whatever the base class chose; y and height are still the
    // base's.
    rect.origin.x = 8;
    rect.size.width = 20;
    return rect;
}

gfx::Rect VLSearchTextField::rightViewRectForBounds(const gfx::Rect& bounds) const {
    gfx::Rect rect = ui::TextField::rightViewRectForBounds(bounds);
    // The whole rect moves left with its width unchanged: a base x of 290 becomes 282.
    rect.origin.x -= 8;
    return rect;
}

gfx::AttributedString VLSearchTextField::placeholderForDrawing() const {
    gfx::Attributes attributes;
    // The check for an empty string is needed because attributes are read at index 0. Only the
    // first character's attributes are used, and they then apply to the whole placeholder.
    if (auto placeholder = attributedPlaceholder(); placeholder && !placeholder->string().empty())
        attributes = placeholder->attributesAt(0);
    else
        attributes[gfx::kFontAttribute] = font();
    // Set after the copy, so this colour and the offset below replace any that the attributed
    // placeholder brought along.
    attributes[gfx::kForegroundColorAttribute] = LumenoTheme::slabColor();
    attributes[gfx::kBaselineOffsetAttribute] = -5.0;
    return gfx::AttributedString(placeholder(), std::move(attributes));
}

void VLSearchTextField::drawPlaceholderInRect(const gfx::Rect& rect) {
    if (placeholder().empty()) return;
    if (auto* context = gfx::DrawingContext::current())
        context->drawText(placeholderForDrawing(), rect, layoutOptions());
}

void VLSearchTextField::clearButtonPressed(const std::shared_ptr<ui::Button>&) {
    // Observers run during the post and may release the field; this reference keeps it alive until
    // the method ends.
    auto protector = shared_from_this();
    // The text must be emptied before the post, since an observer such as VLCustomSearchBar reads
    // it back from the field.
    setText("");
    fnd::NotificationCenter::defaultCenter().post(ui::kTextFieldTextDidChangeNotification, protector);
    if (auto right = rightView()) right->setAlpha(0);
    // As the platform's clear button does: what is typed next goes into the emptied field.
    becomeFirstResponder();
}

/*
 * Keeps a button's title, image and background per control state and shows the entries that match
 * the current state. Setters change a table and then call refreshContent(), which copies the
 * current title and image into a label and an image view that are created on first need. The
 * background has no subview: drawRect() paints it. Layout and intrinsic size both build on
 * titleSize() and imageSize(), with the image placed to the left of the title. The refreshing_
 * flag keeps the label's own change reports from starting work again during a refresh.
 */
#include "ui/Button.h"

#include <algorithm>

#include "graphics/DrawingContext.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

namespace {

constexpr double kDefaultTitleFontSize = 15;

// The title label of a button: changes to its text or font change the button's intrinsic size.
class ButtonTitleLabel : public Label {
  public:
    // The base class stores the text first, so the button measures the new text when it is told.
    void setText(std::string text) override {
        Label::setText(std::move(text));
        tellButton();
    }
    void setAttributedText(gfx::AttributedString text) override {
        Label::setAttributedText(std::move(text));
        tellButton();
    }
    void setFont(const gfx::Font& font) override {
        Label::setFont(font);
        tellButton();
    }

  private:
    void tellButton() {
        // The cast gives null while the label has no superview or sits in a view that is not a
        // Button, and then nobody is told. That is the case when titleLabel() sets the default
        // font before adding the label.
        if (auto button = std::dynamic_pointer_cast<Button>(superview())) button->titleLabelDidChange();
    }
};

}  // namespace

Button::Button() = default;
Button::~Button() = default;

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    auto button = View::create<Button>();
    button->setButtonType(type);
    return button;
}

void Button::setButtonType(ButtonType type) {
    // The type decides the default title color and whether images become templates, so a change
    // needs a full refresh.
    if (type_ == type) return;
    type_ = type;
    refreshContent();
}

// ---- Per-state content ----

template <class T>
const T* Button::lookup(const PerState<T>& table, ControlState state) {
    // The state must match a key exactly; otherwise only Normal is tried. With entries for Normal
    // and Selected, a state that combines Selected with another flag gets the Normal entry. The
    // pointer leads into the table, so it must not be kept past a change to that entry.
    auto it = table.find(static_cast<unsigned>(state));
    if (it == table.end()) it = table.find(static_cast<unsigned>(ControlState::Normal));
    return it == table.end() ? nullptr : &it->second;
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    if (const auto* title = lookup(titles_, state)) return *title;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    auto key = static_cast<unsigned>(state);
    // No value removes the entry, so the state falls back to Normal. An empty string is stored as
    // an entry, so that state shows no title even when Normal has one.
    if (title) {
        titles_[key] = std::move(*title);
    } else {
        titles_.erase(key);
    }
    refreshContent();
}

std::optional<gfx::AttributedString> Button::attributedTitleForState(ControlState state) const {
    if (const auto* title = lookup(attributedTitles_, state)) return *title;
    return std::nullopt;
}

void Button::setAttributedTitle(std::optional<gfx::AttributedString> title, ControlState state) {
    auto key = static_cast<unsigned>(state);
    if (title) {
        attributedTitles_[key] = std::move(*title);
    } else {
        attributedTitles_.erase(key);
    }
    refreshContent();
}

std::optional<gfx::Color> Button::titleColorForState(ControlState state) const {
    if (const auto* color = lookup(titleColors_, state)) return *color;
    return std::nullopt;
}

void Button::setTitleColor(std::optional<gfx::Color> color, ControlState state) {
    auto key = static_cast<unsigned>(state);
    if (color) {
        titleColors_[key] = *color;
    } else {
        titleColors_.erase(key);
    }
    refreshContent();
}

gfx::ImagePtr Button::imageForState(ControlState state) const {
    const auto* image = lookup(images_, state);
    return image ? *image : nullptr;
}

void Button::setImage(gfx::ImagePtr image, ControlState state) {
    auto key = static_cast<unsigned>(state);
    // Null removes the entry instead of being stored, so a null answer from imageForState() means
    // that neither the state nor Normal has an image.
    if (image) {
        images_[key] = std::move(image);
    } else {
        images_.erase(key);
    }
    refreshContent();
}

gfx::ImagePtr Button::backgroundImageForState(ControlState state) const {
    const auto* image = lookup(backgroundImages_, state);
    return image ? *image : nullptr;
}

void Button::setBackgroundImage(gfx::ImagePtr image, ControlState state) {
    auto key = static_cast<unsigned>(state);
    // Taken before the table changes, to tell whether the visible background is affected. Setting
    // an image for a state that is not showing leaves this the same and costs no redraw.
    gfx::ImagePtr before = currentBackgroundImage();
    if (image) {
        backgroundImages_[key] = std::move(image);
    } else {
        backgroundImages_.erase(key);
    }
    if (currentBackgroundImage() != before) {
        invalidateIntrinsicContentSize();
        setNeedsDisplay();
    }
}

std::string Button::currentTitle() const {
    // An attributed title wins even when it comes from the Normal fallback and the plain title was
    // set for the exact current state.
    if (auto attributed = currentAttributedTitle()) return attributed->string();
    return titleForState(state()).value_or(std::string());
}

std::optional<gfx::AttributedString> Button::currentAttributedTitle() const {
    return attributedTitleForState(state());
}

gfx::Color Button::currentTitleColor() const {
    // A color from the table comes first, then white for Custom buttons. The other types use the
    // tint color, or gray while disabled.
    if (auto color = titleColorForState(state())) return *color;
    if (type_ == ButtonType::Custom) return gfx::Color::white();
    return isEnabled() ? tintColor() : gfx::Color::gray();
}

gfx::ImagePtr Button::currentImage() const {
    return imageForState(state());
}

gfx::ImagePtr Button::currentBackgroundImage() const {
    return backgroundImageForState(state());
}

const std::shared_ptr<Label>& Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = View::create<ButtonTitleLabel>();
        titleLabel_->setFont(gfx::Font::system(kDefaultTitleFontSize));
        // Stays hidden until refreshContent() finds a title that is not empty.
        titleLabel_->setHidden(true);
        addSubview(titleLabel_);
        // Fills a label that the caller asked for directly. When refreshContent() itself is
        // creating the label, this call returns at once and the outer refresh fills it.
        refreshContent();
    }
    return titleLabel_;
}

const std::shared_ptr<ImageView>& Button::imageView() {
    if (!imageView_) {
        imageView_ = View::create<ImageView>();
        imageView_->setHidden(true);
        addSubview(imageView_);
        refreshContent();
    }
    return imageView_;
}

void Button::refreshContent() {
    // Creating the label or image view below calls back into this method, and this check ends that
    // recursion.
    if (refreshing_) return;
    refreshing_ = true;
    // The label still holds the old text here, so this is the title's size before the change.
    gfx::Size titleBefore = titleSize();
    gfx::Size imageBefore = imageSize();

    auto attributed = currentAttributedTitle();
    std::string title = attributed ? attributed->string() : titleForState(state()).value_or(std::string());
    // The label is made only once there is text to show, so a button with just an image never gets
    // one from here.
    if (!title.empty() && !titleLabel_) titleLabel();
    if (titleLabel_) {
        if (attributed) {
            // The text color is left alone here, because an attributed string can carry its own
            // colors.
            titleLabel_->setAttributedText(*attributed);
        } else {
            // Replaces any text set directly on the label, so a lasting title has to go through
            // setTitle().
            titleLabel_->setText(title);
            titleLabel_->setTextColor(currentTitleColor());
        }
        titleLabel_->setHidden(title.empty());
    }

    gfx::ImagePtr image = currentImage();
    if (image && !imageView_) imageView();
    if (imageView_) {
        // A system button draws its images as templates unless they ask to stay original.
        if (image && type_ == ButtonType::System &&
            image->renderingMode() == gfx::ImageRenderingMode::Automatic) {
            image = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
        }
        // Compares bitmap and rendering mode rather than pointers, because the template made above
        // can be a different object for the same picture. The null checks come first and guard the
        // dereferences after them.
        if (!image || !imageView_->image() || image->bitmap() != imageView_->image()->bitmap() ||
            image->renderingMode() != imageView_->image()->renderingMode()) {
            imageView_->setImage(image);
        }
        imageView_->setHidden(!image);
    }
    // Cleared before the layout calls, so that later changes to the label are reported again.
    refreshing_ = false;

    if (titleSize() != titleBefore || imageSize() != imageBefore) invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::titleLabelDidChange() {
    // Skips the reports that refreshContent() causes by setting the text, since it requests layout
    // itself at the end. Changes made directly on titleLabel() pass through.
    if (refreshing_) return;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void Button::stateDidChange() {
    refreshContent();
}

void Button::tintColorDidChange() {
    // Recolors only when the title color really comes from the tint. Custom buttons, colors from
    // the table and attributed titles do not depend on it.
    if (type_ != ButtonType::Custom && !titleColorForState(state()) && titleLabel_ &&
        !currentAttributedTitle()) {
        titleLabel_->setTextColor(currentTitleColor());
    }
}

// ---- Insets and layout ----

void Button::setContentEdgeInsets(const gfx::EdgeInsets& insets) {
    if (contentEdgeInsets_ == insets) return;
    contentEdgeInsets_ = insets;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const gfx::EdgeInsets& insets) {
    if (titleEdgeInsets_ == insets) return;
    // Title and image insets shift the parts within the content area but are not counted in
    // intrinsicContentSize(), so layout alone is enough.
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const gfx::EdgeInsets& insets) {
    if (imageEdgeInsets_ == insets) return;
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

gfx::Size Button::titleSize() const {
    if (!titleLabel_ || titleLabel_->text().empty()) return {};
    return titleLabel_->intrinsicContentSize();
}

gfx::Size Button::imageSize() const {
    gfx::ImagePtr image = currentImage();
    return image ? image->size() : gfx::Size{};
}

gfx::Rect Button::contentRectForBounds(const gfx::Rect& bounds) const {
    return bounds.inset(contentEdgeInsets_);
}

namespace {

// Places a part of `size` inside `area` vertically.
void placeVertically(ControlContentVerticalAlignment alignment, const gfx::Rect& area, double height,
                     double& y, double& h) {
    // The part never gets taller than the area. When centered, a height of 18 in an area from 0 to
    // 44 gives y = 13; a height of 60 is cut to 44 at y = 0.
    h = std::min(height, area.height());
    switch (alignment) {
        case ControlContentVerticalAlignment::Top:
            y = area.minY();
            break;
        case ControlContentVerticalAlignment::Bottom:
            y = area.maxY() - h;
            break;
        case ControlContentVerticalAlignment::Fill:
            y = area.minY();
            h = area.height();
            break;
        default:
            y = area.minY() + (area.height() - h) / 2;
            break;
    }
}

}  // namespace

gfx::Rect Button::titleRectForContentRect(const gfx::Rect& contentRect) const {
    gfx::Size title = titleSize();
    // With no title, the answer is an empty rectangle at the center of the content.
    if (title.width <= 0 && title.height <= 0) return {contentRect.midX(), contentRect.midY(), 0, 0};
    gfx::Rect area = contentRect.inset(titleEdgeInsets_);
    double imageWidth = imageSize().width;
    // The title gives way first when space is short: beside a 20 wide image in an area of 100, a
    // 200 wide title is cut to 80. The inner maximum keeps the width from going negative when the
    // image is wider than the area.
    double width = std::min(title.width, std::max(0.0, area.width() - imageWidth));
    double x = 0;
    switch (contentHorizontalAlignment()) {
        case ControlContentHorizontalAlignment::Left:
            x = area.minX() + imageWidth;
            break;
        case ControlContentHorizontalAlignment::Right:
            x = area.maxX() - width;
            break;
        case ControlContentHorizontalAlignment::Fill:
            x = area.minX() + imageWidth;
            width = std::max(0.0, area.width() - imageWidth);
            break;
        default:
            // Centers image and title as one block, then steps past the image. In an area from 0
            // to 100 with a 20 wide image and a 40 wide title, the block starts at 20 and the
            // title at 40.
            x = area.minX() + (area.width() - imageWidth - width) / 2 + imageWidth;
            break;
    }
    double y = 0, h = 0;
    placeVertically(contentVerticalAlignment(), area, title.height, y, h);
    return {x, y, width, h};
}

gfx::Rect Button::imageRectForContentRect(const gfx::Rect& contentRect) const {
    gfx::Size image = imageSize();
    if (image.width <= 0 && image.height <= 0) return {contentRect.midX(), contentRect.midY(), 0, 0};
    gfx::Rect area = contentRect.inset(imageEdgeInsets_);
    // Cuts the title width the same way titleRectForContentRect() does, so the two parts meet
    // without a gap when their insets are equal. Title insets of left 10 and right -10 would move
    // only the title, opening a gap of 10.
    double titleWidth = std::min(titleSize().width, std::max(0.0, area.width() - image.width));
    double x = 0;
    switch (contentHorizontalAlignment()) {
        case ControlContentHorizontalAlignment::Left:
        // Fill does not stretch the image across; it keeps its own width and the title takes the
        // rest.
        case ControlContentHorizontalAlignment::Fill:
            x = area.minX();
            break;
        case ControlContentHorizontalAlignment::Right:
            x = area.maxX() - titleWidth - image.width;
            break;
        default:
            x = area.minX() + (area.width() - image.width - titleWidth) / 2;
            break;
    }
    double y = 0, h = 0;
    placeVertically(contentVerticalAlignment(), area, image.height, y, h);
    return {x, y, image.width, h};
}

gfx::Size Button::intrinsicContentSize() const {
    gfx::Size title = titleSize();
    gfx::Size image = imageSize();
    // Widths add up because the parts sit side by side, while the taller one sets the height. A 40
    // by 18 title and a 20 by 20 image with content insets of 10 at the sides and 5 above and
    // below give 80 by 30.
    gfx::Size size{title.width + image.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
                   std::max(title.height, image.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
    if (gfx::ImagePtr background = currentBackgroundImage()) {
        // The background sets a minimum and is not enlarged by the insets: one of 100 by 25 turns
        // 80 by 30 into 100 by 30.
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    return size;
}

gfx::Size Button::sizeThatFits(gfx::Size) const {
    return intrinsicContentSize();
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    gfx::Rect content = contentRectForBounds(bounds());
    // Uses the members rather than titleLabel() and imageView(), which would create the subviews
    // during layout.
    if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
    if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
}

void Button::drawRect(const gfx::Rect&) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    gfx::ImagePtr background = currentBackgroundImage();
    if (!context || !background) return;
    gfx::Rect target = backgroundRectForBounds(bounds());
    // Template backgrounds take the button's tint color; others keep their own colors.
    if (background->isTemplate()) {
        context->drawImageTinted(*background, target, tintColor());
    } else {
        context->drawImage(*background, target);
    }
}

std::optional<std::string> Button::descriptionText() const {
    std::string title = currentTitle();
    // An empty title is reported as no description rather than as empty text.
    if (title.empty()) return std::nullopt;
    return title;
}

}  // namespace ui

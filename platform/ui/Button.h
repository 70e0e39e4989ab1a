#pragma once
// The button: a control with a title, a title colour, an image and a background image per state.
//
//   auto signIn = ui::Button::buttonWithType(ui::ButtonType::Custom);
//   signIn->setTitle("Sign In", ui::ControlState::Normal);
//   signIn->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
//   signIn->setTitleColor(gfx::Color::gray(), ui::ControlState::Disabled);
//   signIn->addTarget(screen, &Screen::login, ui::ControlEvents::TouchUpInside);
//
// Per-state values. A value set for the exact current state wins; otherwise the normal state's value
// shows. The current title and image are shown by titleLabel() and imageView(), subviews made on
// first use; a view with nothing to show is hidden.
//
// Layout. The content rectangle is the bounds inset by contentEdgeInsets. Image and title sit side by
// side, as one block aligned by the content alignments; the image is placed within the content
// rectangle inset by imageEdgeInsets and the title within the one inset by titleEdgeInsets, so an
// inset shifts its part as on the platform. The edge insets of title and image do not change the
// intrinsic size; the content insets do.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Image.h"
#include "ui/Control.h"

namespace ui {

class Label;
class ImageView;

// The platform's raw values.
enum class ButtonType : int {
    Custom = 0,
    System = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5
};

// What a button is for (the platform's raw values). A Cancel button is the screen's way out without an
// outcome: on a presented screen Escape presses it (InputRouter), as it presses an alert's cancel action.
enum class ButtonRole : int { Normal = 0, Primary = 1, Cancel = 2, Destructive = 3 };

class Button : public Control {
  public:
    Button();
    ~Button() override;
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    std::string className() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }
    // Set by buttonWithType; nibs set it before configuring the button.
    void setButtonType(ButtonType type);
    ButtonRole role() const { return role_; }
    void setRole(ButtonRole role) { role_ = role; }

    // ---- Per-state content ----
    std::optional<std::string> titleForState(ControlState state) const;
    virtual void setTitle(std::optional<std::string> title, ControlState state);
    std::optional<gfx::AttributedString> attributedTitleForState(ControlState state) const;
    void setAttributedTitle(std::optional<gfx::AttributedString> title, ControlState state);
    std::optional<gfx::Color> titleColorForState(ControlState state) const;
    void setTitleColor(std::optional<gfx::Color> color, ControlState state);
    gfx::ImagePtr imageForState(ControlState state) const;
    void setImage(gfx::ImagePtr image, ControlState state);
    gfx::ImagePtr backgroundImageForState(ControlState state) const;
    void setBackgroundImage(gfx::ImagePtr image, ControlState state);

    // What the current state shows.
    std::string currentTitle() const;
    std::optional<gfx::AttributedString> currentAttributedTitle() const;
    gfx::Color currentTitleColor() const;
    gfx::ImagePtr currentImage() const;
    gfx::ImagePtr currentBackgroundImage() const;

    // The views that show the title and the image (made on first use).
    const std::shared_ptr<Label>& titleLabel();
    const std::shared_ptr<ImageView>& imageView();

    // ---- Insets and layout ----
    gfx::EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const gfx::EdgeInsets& insets);
    gfx::EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(const gfx::EdgeInsets& insets);
    gfx::EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(const gfx::EdgeInsets& insets);

    virtual gfx::Rect backgroundRectForBounds(const gfx::Rect& bounds) const { return bounds; }
    virtual gfx::Rect contentRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect titleRectForContentRect(const gfx::Rect& contentRect) const;
    virtual gfx::Rect imageRectForContentRect(const gfx::Rect& contentRect) const;

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    void tintColorDidChange() override;

    std::optional<std::string> descriptionText() const override;

    // The title label tells its button when its own text or font changed.
    void titleLabelDidChange();

  protected:
    void stateDidChange() override;
    bool ownsTap() const override { return true; }

  private:
    template <class T>
    using PerState = std::map<unsigned, T>;
    template <class T>
    static const T* lookup(const PerState<T>& table, ControlState state);

    gfx::Size titleSize() const;
    gfx::Size imageSize() const;
    void refreshContent();

    ButtonType type_ = ButtonType::Custom;
    ButtonRole role_ = ButtonRole::Normal;
    PerState<std::string> titles_;
    PerState<gfx::AttributedString> attributedTitles_;
    PerState<gfx::Color> titleColors_;
    PerState<gfx::ImagePtr> images_;
    PerState<gfx::ImagePtr> backgroundImages_;
    gfx::EdgeInsets contentEdgeInsets_;
    gfx::EdgeInsets titleEdgeInsets_;
    gfx::EdgeInsets imageEdgeInsets_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    bool refreshing_ = false;
};

}  // namespace ui

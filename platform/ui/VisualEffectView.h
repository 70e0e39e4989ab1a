#pragma once
// A translucent backdrop with a blur style. When the tree is drawn (ui/Render.h), what lies under
// the view is blurred and the style's tint laid over it (drawRect lays down the tint). Content goes
// into contentView(), which follows the view's bounds.
//
//   auto backdrop = ui::VisualEffectView::create(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Dark));
//   backdrop->contentView()->addSubview(button);

#include <memory>
#include <optional>
#include <string>

#include "graphics/Color.h"
#include "ui/View.h"

namespace ui {

// The platform's raw values.
enum class BlurEffectStyle : int { ExtraLight = 0, Light = 1, Dark = 2 };

// What the view applies; shared and never changed.
class BlurEffect {
  public:
    static std::shared_ptr<BlurEffect> effectWithStyle(BlurEffectStyle style);
    explicit BlurEffect(BlurEffectStyle style) : style_(style) {}
    BlurEffectStyle style() const { return style_; }

  private:
    BlurEffectStyle style_;
};

class VisualEffectView : public View {
  public:
    static std::shared_ptr<VisualEffectView> create(std::shared_ptr<BlurEffect> effect,
                                                    const gfx::Rect& frame = {});
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    std::string className() const override { return "VisualEffectView"; }

    const std::shared_ptr<BlurEffect>& effect() const { return effect_; }
    void setEffect(std::shared_ptr<BlurEffect> effect);
    // The style of the effect, nothing without one.
    std::optional<BlurEffectStyle> blurStyle() const;
    void setBlurStyle(BlurEffectStyle style) { setEffect(BlurEffect::effectWithStyle(style)); }
    // The tint the style lays over what is behind.
    static gfx::Color tintForStyle(BlurEffectStyle style);

    // Made on first use; fills the view.
    const std::shared_ptr<View>& contentView();

    void drawRect(const gfx::Rect& rect) override;
    std::string descriptionState() const override;

  private:
    std::shared_ptr<BlurEffect> effect_;
    std::shared_ptr<View> contentView_;
};

}  // namespace ui

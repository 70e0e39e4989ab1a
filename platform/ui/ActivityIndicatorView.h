#pragma once
// The platform's spinner: a style, a colour, and whether it spins. Headless, "spinning" is a state
// that tests and the screen dump read.
//
//   auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::Gray);
//   spinner->startAnimating();   // shown
//   spinner->stopAnimating();    // hidden again, as hidesWhenStopped is on by default
//
// Sizes: 37 x 37 points for the large white style, 20 x 20 for the others.

#include <memory>
#include <optional>
#include <string>

#include "graphics/Color.h"
#include "ui/View.h"

namespace ui {

// The platform's raw values.
enum class ActivityIndicatorViewStyle : int { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
  public:
    // A stopped spinner of the style, framed to its size at the origin (hidden while it hides when
    // stopped).
    static std::shared_ptr<ActivityIndicatorView> create(ActivityIndicatorViewStyle style);
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    std::string className() const override { return "ActivityIndicatorView"; }

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    std::optional<gfx::Color> color() const { return color_; }
    void setColor(std::optional<gfx::Color> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    static gfx::Size sizeForStyle(ActivityIndicatorViewStyle style);
    gfx::Size intrinsicContentSize() const override { return sizeForStyle(style_); }
    gfx::Size sizeThatFits(gfx::Size) const override { return sizeForStyle(style_); }
    void drawRect(const gfx::Rect& rect) override;
    std::string descriptionState() const override;

  private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
    std::optional<gfx::Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace ui

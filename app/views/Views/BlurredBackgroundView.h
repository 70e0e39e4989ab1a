#pragma once
// An image view that shows a blurred copy of an image, blurred on the shared blur queue and shown on
// the main queue.
//
//   auto background = ui::View::create<BlurredBackgroundView>(bounds);
//   background->setBlurRadius(15);
//   background->setBlurTintColor(LumenoTheme::blurTintColor());
//   background->setBlurSaturationDeltaFactor(0.75);
//   background->blurFromImage(poster);
//
// Each blur is independent: when two are in flight, the one that finishes last decides the image. The
// parameters are read when the blur starts on the queue.

#include <memory>
#include <mutex>
#include <optional>

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/ImageView.h"

class BlurredBackgroundView : public ui::ImageView {
  public:
    std::string className() const override { return "BlurredBackgroundView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;
    void awakeFromNib() override;
    // The defaults: radius 5, no tint, saturation factor 1, no insets.
    void setup();

    double blurRadius() const;
    void setBlurRadius(double radius);
    std::optional<gfx::Color> blurTintColor() const;
    void setBlurTintColor(std::optional<gfx::Color> color);
    double blurSaturationDeltaFactor() const;
    void setBlurSaturationDeltaFactor(double factor);
    // Kept for the screens that present over it.
    gfx::EdgeInsets blurEdgeInsets() const { return blurEdgeInsets_; }
    void setBlurEdgeInsets(const gfx::EdgeInsets& insets) { blurEdgeInsets_ = insets; }
    std::shared_ptr<ui::View> blurBackgroundView() const { return blurBackgroundView_.lock(); }
    void setBlurBackgroundView(const std::shared_ptr<ui::View>& view) { blurBackgroundView_ = view; }

    void blurFromImage(gfx::ImagePtr image);

    // The first superview becomes the blur background view while none is set.
    void willMoveToSuperview(const std::shared_ptr<ui::View>& newSuperview) override;

    // Read on the blur queue while the main thread may set them.
    struct Parameters {
        mutable std::mutex mutex;
        double radius = 5.0;
        std::optional<gfx::Color> tint;
        double saturationDeltaFactor = 1.0;
    };

  private:
    std::shared_ptr<Parameters> parameters_ = std::make_shared<Parameters>();
    gfx::EdgeInsets blurEdgeInsets_;
    std::weak_ptr<ui::View> blurBackgroundView_;
};

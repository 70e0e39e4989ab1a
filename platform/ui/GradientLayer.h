#pragma once
// An axial gradient layer: colours at locations (fractions along the axis) between a start and an
// end point in unit coordinates of the layer's bounds. Used as a background or, through its alpha,
// as a mask.
//
//   auto fade = ui::GradientLayer::create();
//   fade->setColors({gfx::Color::fromWhite(0, 0), gfx::Color::fromWhite(0, 0.5),
//                    gfx::Color::fromWhite(0, 0.5)});
//   fade->setLocations({0.0, 0.7, 1.0});
//   fade->setStartPoint({0.5, 0});
//   fade->setEndPoint({0.5, 1});
//   gfx::Color atMiddle = fade->colorAtPoint({w / 2, h * 0.35});   // alpha 0.25

#include <memory>
#include <vector>

#include "ui/Layer.h"

namespace ui {

class GradientLayer : public Layer {
  public:
    static std::shared_ptr<GradientLayer> create();
    std::string className() const override { return "GradientLayer"; }

    const std::vector<gfx::Color>& colors() const { return colors_; }
    void setColors(std::vector<gfx::Color> colors);
    // Empty: the colours are spread evenly.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    gfx::Point startPoint() const { return startPoint_; }
    void setStartPoint(gfx::Point point);
    gfx::Point endPoint() const { return endPoint_; }
    void setEndPoint(gfx::Point point);

    // The colour at a point of the layer (bounds coordinates): the point is projected onto the axis;
    // before the first location the first colour holds, after the last the last colour holds.
    gfx::Color colorAtPoint(gfx::Point point) const;
    // The same for a fraction along the axis.
    gfx::Color colorAtFraction(double fraction) const;

    // Fills the bounds with the gradient.
    void drawInContext(gfx::DrawingContext& context) override;

    std::string description() const override;

  private:
    std::vector<gfx::Color> colors_;
    std::vector<double> locations_;
    gfx::Point startPoint_{0.5, 0};
    gfx::Point endPoint_{0.5, 1};
};

}  // namespace ui

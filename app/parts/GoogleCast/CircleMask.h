#pragma once
// The cast introduction's overlay layer: the whole bounds darkened to 80 % black except a round hole of
// `radius` around `centerPoint`, ringed in the tint colour on its edge and 12 points outside it. The
// radius is animatable: the layer redraws at every step of a "radius" animation.

#include <memory>

#include "ui/Layer.h"

class CircleMask : public ui::Layer {
  public:
    static std::shared_ptr<CircleMask> create() { return std::make_shared<CircleMask>(); }
    std::string className() const override { return "CircleMask"; }

    // The model value; what is drawn follows a running or filled "radius" animation.
    double radius() const;
    void setRadius(double radius);
    double drawnRadius() const;
    gfx::Point centerPoint() const { return centerPoint_; }
    void setCenterPoint(gfx::Point point) {
        centerPoint_ = point;
        setNeedsDisplay();
    }

    bool needsDisplayForKey(std::string_view key) const override;
    void drawInContext(gfx::DrawingContext& context) override;

  private:
    gfx::Point centerPoint_;
};

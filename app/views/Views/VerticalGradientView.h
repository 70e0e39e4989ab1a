#pragma once
// A view whose content fades in from the top: a gradient mask from clear at the top edge to half
// opacity at 70 % of the height, half opacity below. The mask follows every resize.

#include <memory>

#include "ui/GradientLayer.h"
#include "ui/View.h"

class VerticalGradientView : public ui::View {
  public:
    std::string className() const override { return "VerticalGradientView"; }
    void awakeFromNib() override;
    void layoutSubviews() override;

    void setFadeGradient();
    const std::shared_ptr<ui::GradientLayer>& maskLayer() const { return maskLayer_; }

  private:
    std::shared_ptr<ui::GradientLayer> maskLayer_;
};

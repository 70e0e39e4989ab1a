#pragma once
// The one-time overlay that points at the cast button: "Touch to cast videos to your TV" and "OK" over
// a darkened screen with a spotlight on the cast icon. The presenter sets castIconCenterPoint before
// presenting it; "OK" dismisses it, as Escape does in a window.

#include <memory>

#include "foundation/Device.h"
#include "graphics/Geometry.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class CircleMask;

class VLCastIntroductionViewController : public ui::ViewController {
  public:
    std::string className() const override { return "VLCastIntroductionViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Starts the spotlight: the hole shrinks from 500 to 28 points in 0.5 s and stays there.
    void viewDidAppear(bool animated) override;
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;

    void configureMaskSettingsForOrientation(fnd::InterfaceOrientation orientation);
    // Keeps the hole at the icon's distance from the right edge and its height: 1500 points on a
    // tablet, 500 elsewhere (the animation, once added, keeps drawing 28). An icon too near an edge for
    // the rings has the spotlight moved in until they are on screen.
    void configureMaskSettingsForBounds(const gfx::Rect& bounds);
    const std::shared_ptr<CircleMask>& circleMask() const { return circleMask_; }

    const std::shared_ptr<ui::Label>& castLabel() const { return castLabel_; }
    const std::shared_ptr<ui::Button>& okButton() const { return okButton_; }
    gfx::Point castIconCenterPoint() const { return castIconCenterPoint_; }
    void setCastIconCenterPoint(gfx::Point point) { castIconCenterPoint_ = point; }
    double rightCastButtonOffset() const { return rightCastButtonOffset_; }

    void okButtonTapped();
    // Escape in a window is OK.
    bool performEscape() override;

  private:
    std::shared_ptr<CircleMask> circleMask_;
    std::shared_ptr<ui::Label> castLabel_;
    std::shared_ptr<ui::Button> okButton_;
    gfx::Point castIconCenterPoint_;
    double rightCastButtonOffset_ = 0;
};

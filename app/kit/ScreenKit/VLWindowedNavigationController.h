#pragma once
// The navigation controller of content shown as an inset modal window: clear, with a thin obsidian
// border and rounded corners. Made from a nib; its initialisers only zero the insets, which the
// transparent modal transition reads in its windowed style.
//
//   auto windowed = ui::ViewController::create<VLWindowedNavigationController>();
//   windowed->setEdgeInsetsForModalWindow({40, 40, 40, 40});

#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLTransparentModalTransition.h"
#include "graphics/Geometry.h"

class VLWindowedNavigationController : public VLNavigationController,
                                       public VLTransparentModalTransitionViewController {
  public:
    std::string className() const override { return "VLWindowedNavigationController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void awakeFromNib() override;
    void viewDidLoad() override;

    gfx::EdgeInsets edgeInsetsForModalWindow() const override { return edgeInsetsForModalWindow_; }
    void setEdgeInsetsForModalWindow(const gfx::EdgeInsets& insets) { edgeInsetsForModalWindow_ = insets; }

  private:
    void becomeOwnDelegate();
    gfx::EdgeInsets edgeInsetsForModalWindow_{};
};

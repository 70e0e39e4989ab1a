#pragma once
// The sheet animator of custom modal presentations: the presented screen slides up from the bottom
// over a black shade that darkens the presenting screen to 40 %, and slides down again when it is
// dismissed. In the windowed style the presented screen keeps its own size, centred on the presenter
// and offset by its edgeInsetsForModalWindow.
//
//   auto transition = std::make_shared<VLTransparentModalTransition>();   // keep it for both ways
//   sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
//   sheet->setTransitioningDelegate(owner);   // answers `transition` when presenting and dismissing
//
// The shade lives on the presenting view from the presentation until a dismissal by the same instance
// removes it, so one instance must present and dismiss (VLModalTransitionKeeper does the pairing).

#include <memory>
#include <utility>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/Transitioning.h"

namespace ui {
class View;
}

// Adopted by presented controllers that want the windowed style placed off-centre.
class VLTransparentModalTransitionViewController {
  public:
    virtual ~VLTransparentModalTransitionViewController() = default;
    virtual gfx::EdgeInsets edgeInsetsForModalWindow() const = 0;
};

class VLTransparentModalTransition : public ui::ViewControllerAnimatedTransitioning,
                                     public std::enable_shared_from_this<VLTransparentModalTransition> {
  public:
    static constexpr double kShadeAlpha = 0.4;

    double timeDuration() const { return timeDuration_; }
    void setTimeDuration(double seconds) { timeDuration_ = seconds; }
    // 0: sheet over a shade; 1: windowed.
    int transitionStyle() const { return transitionStyle_; }
    void setTransitionStyle(int style) { transitionStyle_ = style; }
    const std::shared_ptr<ui::View>& shadeView() const { return shadeView_; }

    double transitionDuration(const ui::TransitionContextPtr& context) override { return timeDuration_; }
    void animateTransition(const ui::TransitionContextPtr& context) override;
    gfx::Rect frameForPresentationWithToController(const ui::ViewController& to,
                                                   const ui::ViewController& from) const;

  private:
    double timeDuration_ = 0.33;
    int transitionStyle_ = 0;
    std::shared_ptr<ui::View> shadeView_;
};

// Hands out one VLTransparentModalTransition per presented controller: made when it is presented,
// given back (and forgotten) when it is dismissed, so the dismissal clears the shade its
// presentation laid.
class VLModalTransitionKeeper {
  public:
    std::shared_ptr<VLTransparentModalTransition> transitionForPresented(
        const ui::ViewControllerPtr& presented);
    std::shared_ptr<VLTransparentModalTransition> transitionForDismissed(
        const ui::ViewControllerPtr& dismissed);
    std::size_t count() const { return transitions_.size(); }

  private:
    void prune();
    std::vector<std::pair<std::weak_ptr<ui::ViewController>, std::shared_ptr<VLTransparentModalTransition>>>
        transitions_;
};

#pragma once
// The player screen's root view. While the player is shrunk into the next-episode view it lets
// touches outside the player's own controls through to the views beneath: it asks its delegate
// whether a point is the player's and answers no view when it is not.

#include <memory>
#include <string>

#include "ui/View.h"

class VLTapHandleable {
  public:
    virtual ~VLTapHandleable() = default;
    // `point` in the root view's coordinates.
    virtual bool shouldHandleHitWithPoint(gfx::Point point) = 0;
};

class VLChainPlayHitTestView : public ui::View {
  public:
    std::string className() const override { return "VLChainPlayHitTestView"; }
    std::shared_ptr<VLTapHandleable> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VLTapHandleable>& delegate) { delegate_ = delegate; }

    std::shared_ptr<ui::View> hitTest(gfx::Point point, const ui::Event* event = nullptr) override;

  private:
    std::weak_ptr<VLTapHandleable> delegate_;
};

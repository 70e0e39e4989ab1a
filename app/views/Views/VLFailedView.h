#pragma once
// The failed overlay: a full-screen backdrop with an image, a message and a "Try Again" button that
// reports to a delegate. Built by the nib "VLFailedView" (see registerNib).
//
// It is only ever made transparent, never hidden. When it comes in without a message (a screen set
// none), the message follows the network: the generic text while the back end is reachable, a
// request to check the connection when it is not. A message set before it comes in shows as set.

#include <memory>
#include <optional>
#include <string>

#include "Views/MTLoadingViewController.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class VLRoundedRectButton;

inline constexpr const char* kVLFailedViewGenericMessage =
    "An error occurred and we were unable to load your content.  Please try again later.";
inline constexpr const char* kVLFailedViewConnectionMessage = "Please check your connection and try again.";

class VLFailedViewDelegate {
  public:
    virtual ~VLFailedViewDelegate() = default;
    virtual void failedViewRetryTapped() = 0;
};

class VLFailedView : public ui::View, public MTLoadingView {
  public:
    static constexpr const char* kNibName = "VLFailedView";

    std::string className() const override { return "VLFailedView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;

    std::shared_ptr<ui::ImageView> topImage() const { return topImage_.lock(); }
    void setTopImage(const std::shared_ptr<ui::ImageView>& view) { topImage_ = view; }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    void setLabel(const std::shared_ptr<ui::Label>& label) { label_ = label; }
    std::shared_ptr<VLRoundedRectButton> tryAgainButton() const { return tryAgainButton_.lock(); }
    void setTryAgainButton(const std::shared_ptr<VLRoundedRectButton>& button) { tryAgainButton_ = button; }
    ui::LayoutConstraintPtr verticalTopConstraint() const { return verticalTopConstraint_.lock(); }
    void setVerticalTopConstraint(const ui::LayoutConstraintPtr& constraint) {
        verticalTopConstraint_ = constraint;
    }

    // Held weakly.
    std::shared_ptr<VLFailedViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<VLFailedViewDelegate>& delegate) { delegate_ = delegate; }

    // Nothing means "no message": the next animateIn picks one by reachability. An empty text is a
    // message.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message);

    void animateIn() override;
    void animateHide() override;
    // Hides only the message.
    void setContentHidden(bool hidden) override;

    // The button's action.
    void tryAgainTapped();

    static void registerNib();

  private:
    void setup();

    std::weak_ptr<ui::ImageView> topImage_;
    std::weak_ptr<ui::Label> label_;
    std::weak_ptr<VLRoundedRectButton> tryAgainButton_;
    std::weak_ptr<ui::LayoutConstraint> verticalTopConstraint_;
    std::weak_ptr<VLFailedViewDelegate> delegate_;
    std::optional<std::string> errorMessage_;
};

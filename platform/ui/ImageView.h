#pragma once
// The image view: shows an image, a highlighted image, or a sequence of animation images on the
// run loop's clock.
//
//   auto spinner = ui::ImageView::create(frames.front());
//   spinner->setAnimationImages(frames);
//   spinner->setAnimationDuration(0.7);   // one cycle
//   spinner->startAnimating();
//   spinner->displayedImage();            // the frame for the clock's time now
//
// Animation frames are not pushed by a timer: the frame shown is computed from the time since
// startAnimating, so tests read it after RunLoop::advance. With a repeat count (0 = forever) the
// animation ends after that many cycles and the still image shows again.
//
// A template image (gfx::ImageRenderingMode::AlwaysTemplate) is drawn in the view's tint colour.
// Image views take no touches unless told to (userInteractionEnabled is false).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

// Where content of `contentSize` goes inside `bounds` for a content mode.
gfx::Rect rectForContentMode(ContentMode mode, gfx::Size contentSize, const gfx::Rect& bounds);

class ImageView : public View {
  public:
    ImageView();
    // A view framed to the image's size at the origin.
    static std::shared_ptr<ImageView> create(gfx::ImagePtr image, gfx::ImagePtr highlightedImage = nullptr);
    std::string className() const override { return "ImageView"; }

    const gfx::ImagePtr& image() const { return image_; }
    virtual void setImage(gfx::ImagePtr image);
    const gfx::ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(gfx::ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    // ---- Animation ----
    const std::vector<gfx::ImagePtr>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<gfx::ImagePtr> images);
    // One cycle, in seconds; 0 means one thirtieth of a second per image.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds > 0 ? seconds : 0; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count > 0 ? count : 0; }
    // Starting without animation images does nothing.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // The image on show now: the current animation frame while animating, else the (highlighted)
    // image.
    gfx::ImagePtr displayedImage() const;

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawRect(const gfx::Rect& rect) override;
    void tintColorDidChange() override;
    std::string descriptionState() const override;

  private:
    double cycleDuration() const;

    gfx::ImagePtr image_;
    gfx::ImagePtr highlightedImage_;
    bool highlighted_ = false;
    std::vector<gfx::ImagePtr> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    std::optional<double> animationStart_;  // clock time of startAnimating
};

}  // namespace ui

#pragma once
// A spinner that is either the platform's activity indicator or an image sequence cycling on the run
// loop's clock.
//
//   auto spinner = MTActivityIndicatorView::create<MTActivityIndicatorView>(
//       MTActivityIndicatorStyle::ImageSequence, frames);
//   spinner->startAnimating();
//
// Only setStyle builds the spinner: setting images or the cycle time afterwards changes nothing until
// the style is set again. An image sequence needs at least two images; with fewer nothing is built and
// the view has no size.

#include <memory>
#include <vector>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {
class ActivityIndicatorView;
class ImageView;
}  // namespace ui

// The design's raw values.
enum class MTActivityIndicatorStyle : unsigned {
    White = 0,                  // the platform's indicator, white
    Gray = 1,                   // the platform's indicator, grey
    ImageSequence = 2,          // one cycle = animationTime
    ImageSequenceExtended = 3,  // one cycle = animationTime + 0.1 s
};

class MTActivityIndicatorView : public ui::View {
  public:
    template <class T = MTActivityIndicatorView>
    static std::shared_ptr<T> create(MTActivityIndicatorStyle style, std::vector<gfx::ImagePtr> images = {}) {
        auto view = std::make_shared<T>();
        view->initWithActivityIndicatorStyle(style, std::move(images));
        return view;
    }
    std::string className() const override { return "MTActivityIndicatorView"; }

    // A zero frame, then images, a cycle of 1 s and the style, in that order.
    virtual void initWithActivityIndicatorStyle(MTActivityIndicatorStyle style,
                                                std::vector<gfx::ImagePtr> images);
    // The grey platform spinner; the frame is not used.
    void initWithFrame(const gfx::Rect& frame) override;

    MTActivityIndicatorStyle style() const { return style_; }
    void setStyle(MTActivityIndicatorStyle style);
    double animationTime() const { return animationTime_; }
    void setAnimationTime(double seconds) { animationTime_ = seconds; }
    const std::vector<gfx::ImagePtr>& images() const { return images_; }
    void setImages(std::vector<gfx::ImagePtr> images) { images_ = std::move(images); }

    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const {
        return platformSpinner_;
    }
    const std::shared_ptr<ui::ImageView>& activityImageView() const { return imageSpinner_; }

    virtual void startAnimating();
    virtual void stopAnimating();
    bool isAnimating() const;

    gfx::Size intrinsicContentSize() const override;

  private:
    MTActivityIndicatorStyle style_ = MTActivityIndicatorStyle::White;
    double animationTime_ = 1.0;
    std::vector<gfx::ImagePtr> images_;
    std::shared_ptr<ui::ActivityIndicatorView> platformSpinner_;
    std::shared_ptr<ui::ImageView> imageSpinner_;
};

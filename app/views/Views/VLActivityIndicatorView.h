#pragma once
// The application's spinner: the eight frames "iconSpinner1" to "iconSpinner8", one cycle every
// 0.7 s on the run loop's clock, however it is made (with a style, a frame or from a nib).
//
//   auto spinner = ui::View::create<VLActivityIndicatorView>();
//   spinner->startAnimating();

#include "Views/MTActivityIndicatorView.h"

// Screens that show a spinner while they wait hand it around through this.
class VLActivityDisplayable {
  public:
    virtual ~VLActivityDisplayable() = default;
    virtual void startAnimating() = 0;
    virtual void stopAnimating() = 0;
};

class VLActivityIndicatorView : public MTActivityIndicatorView, public VLActivityDisplayable {
  public:
    std::string className() const override { return "VLActivityIndicatorView"; }

    void initWithActivityIndicatorStyle(MTActivityIndicatorStyle style,
                                        std::vector<gfx::ImagePtr> images) override;
    void initWithCoder() override;

    void startAnimating() override { MTActivityIndicatorView::startAnimating(); }
    void stopAnimating() override { MTActivityIndicatorView::stopAnimating(); }

  private:
    void setup();
};

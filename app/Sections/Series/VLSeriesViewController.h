#pragma once
// The series screen: a browsing screen over the series' folder with its key art as hero image. It
// pushes its episodes with the zoom and lets an edge pan pop back to it.

#include <optional>
#include <string>

#include "Sections/Home/VLBrowsingViewController.h"

class VLSeriesViewController : public VLBrowsingViewController {
  public:
    std::string className() const override { return "VLSeriesViewController"; }

    const std::optional<std::string>& thumbnailURL() const { return thumbnailURL_; }
    void setThumbnailURL(std::optional<std::string> url) { thumbnailURL_ = std::move(url); }

    VLTransitionType transitionType() const override { return VLTransitionType::Zoom; }
    bool customTransitionIsInteractive() const override { return true; }

  private:
    std::optional<std::string> thumbnailURL_;
};

// The tablet form; the navigation controller recognises it by class as a destination of custom push
// and pop.
class VLSeriesViewController_iPad : public VLSeriesViewController {
  public:
    std::string className() const override { return "VLSeriesViewController_iPad"; }
    bool isCustomTransitionDestination() const override { return true; }
};

#pragma once
// What a shelf page asks of the home carousel it hosts. The carousel screen adopts this; the shell
// registers the environment's factory through which pages create it; without one a page hosts no
// carousel.
//
//   VLAppEnvironment::current().factories().homeCarousel = [] { return ...VLCarouselViewController...; };
//   auto carousel = VLHomeCarousel::create();          // a view controller that adopts VLHomeCarousel
//
// Main thread only.

#include <functional>
#include <memory>

#include "ui/ViewController.h"

namespace ui {
class CollectionView;
}
class Theme;
class VLItem;
class VLRootViewController;

class VLHomeCarousel {
  public:
    // A new carousel screen from the environment's factory; nothing when none is registered or what
    // it makes does not adopt this interface.
    static ui::ViewControllerPtr create();

    virtual ~VLHomeCarousel() = default;

    // The item of the page's feed that stands for the carousel.
    virtual std::shared_ptr<VLItem> carouselItem() const = 0;
    virtual void setCarouselItem(std::shared_ptr<VLItem> item) = 0;
    // The hosting page (the shelf page, or any content screen), held weakly; taps navigate through it.
    virtual void setHorizontalScrollingShelvesTableViewController(
        const std::weak_ptr<VLRootViewController>& page) = 0;
    // The auto-advance: started and stopped around the page's scrolling, drawer pans and rotations.
    virtual void startIdleTimer() = 0;
    virtual void invalidateIdleTimer() = 0;
    // The page's vertical scroll position (content offset plus top inset, not clamped).
    virtual void updateVisibleCellsForOffset(double offset) = 0;
    // The page's theme: kept for the pages it shows, and applied to its placeholder.
    virtual void setTheme(std::shared_ptr<Theme> theme) {}
    virtual void apply(const Theme& theme) {}
    // The pager, once the carousel's view has loaded; the page relays rotations to it.
    virtual std::shared_ptr<ui::CollectionView> collectionView() const { return nullptr; }
};

#pragma once
// The home carousel hosted by a plain content screen in a navigation controller in a key window, on
// the manual clock: the host records the carousel's navigations and pushes the item's screen, as the
// router will. The store fixture imports small carousel channels; the end-to-end fixture takes the
// carousel item from the back end's home folder.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Home/VLCarouselFullImageCell.h"
#include "Home/VLCarouselViewController.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "ScreenKit/VLNavigationController.h"
#include "ScreenKit/VLRootViewController.h"
#include "Series/VLEpisodeViewController.h"
#include "Utilities/VLImageCache.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "foundation/Device.h"
#include "services/Analytics.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/PageControl.h"
#include "ui/Window.h"

namespace carouseltest {

inline constexpr double kPageWidth = 375;
inline constexpr double kPageHeight = 157;
// Below the navigation bar, so that a finger reaches the whole carousel.
inline constexpr double kTop = 100;

class CarouselHost : public VLRootViewController {
  public:
    struct Navigation {
        std::shared_ptr<VLItem> item;
        std::optional<std::string> source;
    };
    std::string className() const override { return "CarouselHost"; }
    using VLRootViewController::navigateToCatalogItem;
    void navigateToCatalogItem(const std::shared_ptr<VLItem>& item, const std::optional<std::string>& source,
                               const std::optional<std::string>&, NavigateCompletion completion) override {
        navigations.push_back({item, source});
        bool pushed = false;
        if (auto navigation = navigationController()) {
            auto screen = ui::ViewController::create<VLEpisodeViewController>();
            screen->setAssetItem(item);
            navigation->pushViewController(screen, true);
            pushed = true;
        }
        if (completion) completion(pushed);
    }
    std::vector<Navigation> navigations;
};

// Shows carousels in a host; put back what it changed of the process at tear-down.
class CarouselScreen {
  public:
    CarouselScreen() {
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
    }
    ~CarouselScreen() {
        if (carousel) carousel->tearDown();
        window.reset();
        navigation.reset();
        host.reset();
        carousel.reset();
        ui::Nib::unregisterNib(VLCarouselViewController::kNibName);
        ui::Nib::unregisterNib(VLCarouselFullImageCell::kNibName);
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
    }

    // The carousel in the host's view (page size 375 x 157), the host at the root of a navigation
    // controller in a key window; the host's overlays are faded out.
    void show(const std::shared_ptr<VLItem>& carouselItem, double width = kPageWidth) {
        host = ui::ViewController::create<CarouselHost>();
        carousel = ui::ViewController::create<VLCarouselViewController>();
        carousel->setCarouselItem(carouselItem);
        carousel->setHorizontalScrollingShelvesTableViewController(host);
        host->view();
        host->setLoadingStatus(MTLoadingStatus::Loaded);
        host->addChildViewController(carousel);
        carousel->view()->setFrame({0, kTop, width, kPageHeight});
        host->view()->addSubview(carousel->view());
        carousel->didMoveToParentViewController(host);
        navigation = ui::NavigationController::create<VLNavigationController>(host);
        window = ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<ui::CollectionView> collection() const { return carousel->collectionView(); }
    double offset() const { return collection()->contentOffset().x; }
    // The page (collection item) under the centre of the visible area.
    std::int64_t pageOnShow() const {
        double w = collection()->bounds().width();
        return w > 0 ? static_cast<std::int64_t>(std::lround(offset() / w)) : -1;
    }
    std::shared_ptr<VLCarouselFullImageCell> cellForPage(std::size_t page) const {
        return std::dynamic_pointer_cast<VLCarouselFullImageCell>(
            collection()->cellForItemAtIndexPath({0, page}));
    }
    std::string titleOnPage(std::size_t page) const {
        auto cell = cellForPage(page);
        return cell && cell->titleLabel() ? cell->titleLabel()->text() : std::string("<no cell>");
    }

    std::shared_ptr<CarouselHost> host;
    std::shared_ptr<VLCarouselViewController> carousel;
    std::shared_ptr<VLNavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

}  // namespace carouseltest

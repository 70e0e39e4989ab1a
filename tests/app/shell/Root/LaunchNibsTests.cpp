// What the launch gives every content screen: the nibs of its overlays and of the screens it shows, the
// home carousel, and the modal animators (the search modal's drop-in, the cast introduction's fade).
#include <gtest/gtest.h>

#include "GoogleCast/VLCastBar.h"
#include "Home/HorizontalScrollingShelvesTableViewController.h"
#include "Home/TabbedFeatureViewController.h"
#include "Home/VLCarouselFullImageCell.h"
#include "Home/VLCarouselViewController.h"
#include "Home/VLHomeCarousel.h"
#include "Home/VLResumeWatchingToolbar.h"
#include "Root/VLAppDelegate.h"
#include "ScreenKit/VLRootViewController.h"
#include "ScreenKit/VLTransparentTransition.h"
#include "Search/VLCustomSearchBar.h"
#include "Search/VLSearchDropInTransition.h"
#include "Search/VLSearchViewController.h"
#include "Search/VLSmallImageCell.h"
#include "ShellTestSupport.h"
#include "Theme/KidsModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "Views/VLNavigationTitleView.h"
#include "ui/ApplicationHarness.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

namespace {

using namespace shelltest;

class ContentScreen : public VLRootViewController {
  public:
    std::string className() const override { return "ContentScreen"; }
};

// Stands in for the search screen, which the base knows by its class name only.
class SearchScreenStandIn : public ui::ViewController {
  public:
    std::string className() const override { return "VLSearchViewController"; }
};

// Every content screen takes its overlays from the nibs at initialisation: the launch registers them.
class LaunchNibsTest : public ShellFixture {};

TEST_F(LaunchNibsTest, TheLaunchRegistersTheOverlayNibsThatEveryContentScreenLoads) {
    ui::Nib::unregisterNib(VLFailedView::kNibName);
    ui::Nib::unregisterNib(VLLoadingView::kNibName);
    EXPECT_FALSE(ui::ViewController::create<ContentScreen>()->failedView()) << "nothing without the nibs";

    auto delegate = VLAppDelegate::create();
    harness_ = std::make_unique<ui::ApplicationHarness>(delegate);
    ASSERT_TRUE(harness_->launch());
    ASSERT_TRUE(waitForNetwork([&] { return !delegate->isDiscovering(); }));

    auto screen = ui::ViewController::create<ContentScreen>();
    auto failed = std::dynamic_pointer_cast<VLFailedView>(screen->failedView());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(screen->loadingView());
    EXPECT_EQ(failed->delegate().get(), static_cast<VLFailedViewDelegate*>(screen.get()));
    EXPECT_FALSE(failed->translatesAutoresizingMaskIntoConstraints());

    // Pinned to the four edges of the screen's view.
    screen->view()->setFrame({{0, 0}, {375, 600}});
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(failed->frame(), screen->view()->bounds());
}

TEST_F(LaunchNibsTest, TheLaunchRegistersEveryNibAndInstallsTheCarouselAndTheModalAnimators) {
    const char* nibs[] = {VLFailedView::kNibName,
                          VLLoadingView::kNibName,
                          VLNavigationTitleView::kNibName,
                          VLCastBar::kNibName,
                          "VLLoginViewController",
                          "VLForgotPasswordViewController",
                          HorizontalScrollingShelvesTableViewController::kNibName,
                          TabbedFeatureViewController::kNibName,
                          VLCarouselViewController::kNibName,
                          VLCarouselFullImageCell::kNibName,
                          VLResumeWatchingToolbar::kNibName,
                          VLSearchViewController::kNibName,
                          VLCustomSearchBar::kNibName,
                          VLSmallImageCell::kNibName};
    for (const char* nib : nibs) ui::Nib::unregisterNib(nib);
    EXPECT_FALSE(VLHomeCarousel::create()) << "no carousel before the launch";

    auto delegate = VLAppDelegate::create();
    harness_ = std::make_unique<ui::ApplicationHarness>(delegate);
    ASSERT_TRUE(harness_->launch());
    ASSERT_TRUE(waitForNetwork([&] { return !delegate->isDiscovering(); }));

    // Registered at launch, not on first use.
    for (const char* nib : nibs) EXPECT_TRUE(ui::Nib::exists(nib)) << nib;
    // The cast bar comes from its nib at its height, its parts placed for it.
    auto bar = ui::loadInstanceFromNib<VLCastBar>(VLCastBar::kNibName);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame().size.height, VLCastBar::kHeight);
    EXPECT_GT(bar->titleLabel()->frame().size.height, 0);
    EXPECT_GT(bar->titleLabel()->frame().size.width, 0);
    EXPECT_EQ(bar->playPauseButton()->frame().maxX(), bar->frame().size.width);

    // The shelf page's carousel is the real one.
    EXPECT_TRUE(std::dynamic_pointer_cast<VLCarouselViewController>(VLHomeCarousel::create()));
    auto page = ui::ViewController::create<HorizontalScrollingShelvesTableViewController>(
        std::string(HorizontalScrollingShelvesTableViewController::kNibName));
    EXPECT_TRUE(std::dynamic_pointer_cast<VLCarouselViewController>(page->carouselViewController()));

    // The search modal drops in with the screen's theme; the cast introduction fades.
    auto screen = ui::ViewController::create<ContentScreen>();
    screen->setTheme(KidsModeTheme::singleton());
    auto search = ui::NavigationController::create(ui::ViewController::create<SearchScreenStandIn>());
    auto dropIn = std::dynamic_pointer_cast<VLSearchDropInTransition>(
        screen->animationControllerForPresentedController(search, screen, screen));
    ASSERT_TRUE(dropIn);
    EXPECT_EQ(dropIn->theme(), KidsModeTheme::singleton());
    EXPECT_TRUE(std::dynamic_pointer_cast<VLSearchDropInTransition>(
        screen->animationControllerForDismissedController(search)));
    const auto& fade = VLAppEnvironment::current().factories().transparentTransition;
    ASSERT_TRUE(fade);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLTransparentTransition>(fade(KidsModeTheme::singleton())));
}

}  // namespace

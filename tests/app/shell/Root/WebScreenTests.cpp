// The web screen in a navigation controller on the manual clock: the address it is given, the scheme
// policy as a table (through the screen's own web view), the buttons following the history, the
// overlays and the activity indicator of a load that fails before and after commit, the share sheet,
// new-window links and the reload at each appearance.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Root/VLAppDelegate.h"
#include "Root/VLWebViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "TestSupport.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Device.h"
#include "graphics/Image.h"
#include "ui/ActivityViewController.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Driver.h"
#include "ui/Render.h"
#include "ui/ScrollView.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace {

using Decision = VLWebViewController::NavigationDecision;

// Drives the web screen through its own web view, toolbar and overlays, and checks the address it
// shows, the history buttons, the share sheet and what a failed load leaves behind. The first
// fixture removes the page loader, so a test either lets navigations complete by themselves or
// commits, finishes and fails them step by step. The second keeps the loader and fetches from a
// local back end. In both, the address handed to the screen stays apart from the page being shown:
// links move the page but not that address, which sharing, retrying and reappearing go back to.
// This helper turns an address into a request, recording a failure and using about:blank if it
// does not parse.
ui::URLRequest request(const std::string& address) {
    auto url = fnd::URL::parse(address);
    EXPECT_TRUE(url) << address;
    return ui::URLRequest::withURL(url.value_or(*fnd::URL::parse("about:blank")));
}

class WebScreenTest : public vtest::Fixture {
  protected:
    // The device is set and the overlay nibs are registered before the screen is made. The view is
    // not loaded here, so a test can still change the device or give an address first.
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
        screen_ = ui::ViewController::create<VLWebViewController>();
        screen_->setTitle("Help");
    }
    void TearDown() override {
        // The window goes first, so the screen leaves the display before the application and the
        // device are reset.
        window_.reset();
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // Shows the screen in a navigation controller; `automatic` false leaves each load step to the test.
    void show(bool automatic = true) {
        // Loads the view so that the web view exists and can be configured. This has to happen
        // before the window shows the screen, because appearing starts the load.
        screen_->view();
        // The pages here are driven by the test, not fetched.
        screen_->webView()->setPageLoader(nullptr);
        screen_->webView()->setCompletesNavigationsAutomatically(automatic);
        navigation_ = ui::NavigationController::create<VLNavigationController>(screen_);
        window_ = ui::Window::create();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        settle();
    }
    // Gives an empty string when the web view has no address yet, so it can be compared directly.
    std::string shownURL() const {
        auto url = screen_->webView()->URL();
        return url ? url->absoluteString() : std::string();
    }
    // An overlay can be out of sight by being hidden or by having faded out, so both are tested.
    // The margin below 1 allows for rounding at the end of a fade.
    bool overlayShown(const std::shared_ptr<ui::View>& overlay) const {
        return overlay && !overlay->isHidden() && overlay->alpha() > 0.99;
    }

    std::shared_ptr<VLWebViewController> screen_;
    std::shared_ptr<VLNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(WebScreenTest, AnAddressWithoutASchemeGetsHttpsAndSchemesKeepTheirCase) {
    struct Case {
        const char* given;
        const char* loaded;
    };
    // A colon alone does not make a scheme: "localhost:8080/x" and "example.org:8443" are a host
    // with a port and get https, while "mailto:" is kept. Surrounding blanks and line breaks are
    // trimmed, "//cdn.example.org/page" gains only "https:", and an empty address stays empty.
    const Case cases[] = {
        {"example.org/page", "https://example.org/page"},
        {"httpbin.example/get", "https://httpbin.example/get"},
        {"HTTPS://Example.org/A", "HTTPS://Example.org/A"},
        {"http://example.org/", "http://example.org/"},
        {"Http://example.org/", "Http://example.org/"},
        {"localhost:8080/x", "https://localhost:8080/x"},
        {"example.org:8443", "https://example.org:8443"},
        {"mailto:help@example.org", "mailto:help@example.org"},
        {"  www.example.org/x \n", "https://www.example.org/x"},
        {"//cdn.example.org/page", "https://cdn.example.org/page"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VLWebViewController::pathWithScheme(c.given), c.loaded) << '"' << c.given << '"';
    }

    // The address is completed and remembered at once, without loading the view; the load itself
    // waits until the screen appears.
    screen_->loadItemAtPath("example.org/start");
    EXPECT_EQ(screen_->currentPath(), "https://example.org/start");
    EXPECT_FALSE(screen_->isViewLoaded()) << "given before the view exists";
    show();
    EXPECT_EQ(shownURL(), "https://example.org/start");
}

TEST_F(WebScreenTest, SchemePolicy) {
    // Decides which schemes the system can take. "vantor-unknown" is not among them and so is
    // cancelled, while http and https stay in the web view although they are listed.
    ui::Application::shared().setOpenableSchemes({"http", "https", "mailto", "tel", "itms-apps"});
    struct Case {
        const char* link;
        Decision decision;
    };
    // Schemes are matched without regard to case, as "HTTP" and "TEL" show. Of the about:
    // addresses only about:blank loads; about:srcdoc is cancelled.
    const Case cases[] = {
        {"https://example.org/a", Decision::Load},
        {"HTTP://example.org/b", Decision::Load},
        {"about:blank", Decision::Load},
        {"ABOUT:BLANK", Decision::Load},
        {"about:srcdoc", Decision::Cancel},
        {"mailto:help@example.org", Decision::OpenInSystem},
        {"TEL:+4612345678", Decision::OpenInSystem},
        {"itms-apps://apps.example/app/1", Decision::OpenInSystem},
        {"javascript:alert(1)", Decision::Cancel},
        {"file:///etc/passwd", Decision::Cancel},
        {"data:text/html,hello", Decision::Cancel},
        {"vantor-unknown://x", Decision::Cancel},
    };
    screen_->loadItemAtPath("https://example.org/start");
    show();
    auto web = screen_->webView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto link = request(c.link);
        EXPECT_EQ(VLWebViewController::decisionForURL(link.url), c.decision);

        // The same decision for a link tapped inside the page.
        const std::string before = shownURL();
        // Taken anew for each link, since the page and the list of opened addresses carry over
        // from the cases before. The mailto link, for instance, must leave the blank page of an
        // earlier case in place.
        const auto opened = ui::Application::shared().openedURLs().size();
        web->activateLink(link);
        settle();
        // Exactly one more opened address counts; a link handed over twice would fail the case.
        const bool wasOpened = ui::Application::shared().openedURLs().size() == opened + 1;
        switch (c.decision) {
            case Decision::Load:
                EXPECT_EQ(shownURL(), link.url.absoluteString());
                EXPECT_FALSE(wasOpened);
                break;
            case Decision::OpenInSystem:
                EXPECT_TRUE(wasOpened);
                EXPECT_EQ(ui::Application::shared().openedURLs().back().absoluteString(),
                          link.url.absoluteString());
                EXPECT_EQ(shownURL(), before) << "the page stays where it was";
                break;
            case Decision::Cancel:
                EXPECT_FALSE(wasOpened);
                EXPECT_EQ(shownURL(), before);
                break;
        }
        EXPECT_EQ(screen_->currentPath(), "https://example.org/start") << "in-page links leave the address";
    }
}

TEST_F(WebScreenTest, TheButtonsFollowTheHistoryAndShowTheirImages) {
    screen_->loadItemAtPath("https://example.org/one");
    // Holds the first load open, so the buttons can be seen before any navigation has finished.
    show(false);
    auto back = screen_->backButton();
    auto forward = screen_->forwardButton();
    // Before any navigation has finished: disabled, with the tinted images.
    ASSERT_TRUE(back->image());
    ASSERT_TRUE(forward->image());
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_TRUE(back->image()->isTemplate());
    EXPECT_TRUE(forward->image()->isTemplate());

    auto web = screen_->webView();
    // The first page is committed and finished by hand; after that navigations complete by
    // themselves, so the taps below need only settle.
    ASSERT_TRUE(web->commitNavigation());
    ASSERT_TRUE(web->finishNavigation());
    web->setCompletesNavigationsAutomatically(true);
    // The history is now one, two with the second page current, so only back has somewhere to go.
    // Going back turns that round: back is disabled and forward enabled.
    web->activateLink(request("https://example.org/two"));
    settle();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(back->image()->isTemplate()) << "an enabled button shows its image in its own colours";
    EXPECT_FALSE(forward->isEnabled());

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::id("backButton"))) << driver.lastError();
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/one");
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_FALSE(forward->image()->isTemplate());
    ASSERT_TRUE(driver.tap(ui::Query::id("forwardButton"))) << driver.lastError();
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/two");
    // Counted before the refresh, because a reload must not add an entry as following a link does.
    const auto loads = web->backForwardList().size();
    ASSERT_TRUE(driver.tap(ui::Query::id("refreshButton"))) << driver.lastError();
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/two");
    EXPECT_EQ(web->backForwardList().size(), loads) << "a reload keeps the history";

    // The page scrolls clear of the toolbar over it.
    window_->layoutIfNeeded();
    // The toolbar lies over the web view, so without this inset the end of a page and its scroll
    // indicator would stay behind it.
    EXPECT_EQ(web->scrollView()->contentInset().bottom, ui::Toolbar::kHeight);
    EXPECT_EQ(web->scrollView()->scrollIndicatorInsets().bottom, ui::Toolbar::kHeight);
}

// Every button of the toolbar shows something: back and forward their images, refresh and share the
// platform's icons, each found by the name it is read out as; on a phone and a tablet.
TEST_F(WebScreenTest, EveryToolbarButtonIsDrawnAndRefreshAndShareAreFoundByName) {
    for (const auto& device :
         {fnd::ScreenEnvironment::phone375x667(), fnd::ScreenEnvironment::pad768x1024()}) {
        const bool pad = device.idiom == fnd::UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "pad" : "phone");
        // Set before a new screen is created, as the one from SetUp was made for the phone.
        fnd::Device::current().setScreen(device);
        screen_ = ui::ViewController::create<VLWebViewController>();
        screen_->setTitle("Help");
        screen_->loadItemAtPath("https://example.org/start");
        show();
        window_->layoutIfNeeded();
        // Drawn at two pixels to the point, which is why the coordinates below are doubled before
        // a pixel is read.
        auto picture = ui::renderScreen(2);
        ASSERT_TRUE(picture);
        auto toolbar = screen_->toolbar();
        const gfx::Rect bar = toolbar->convertRectToView(toolbar->bounds(), nullptr);
        // What the bar's own colour is: its left edge, clear of every button.
        const gfx::RGBA8 background = picture->pixel(2, static_cast<int>(bar.midY() * 2));
        // Counts the pixels in a button's area that stand out from the bar. The differences of the
        // three channels are added and must exceed 60: 25 in each gives 75 and counts, 20 in each
        // gives exactly 60 and does not.
        auto drawnPixels = [&](const ui::BarButtonItem& item) {
            auto view = toolbar->viewForItem(item);
            const gfx::Rect area = view->convertRectToView(view->bounds(), nullptr);
            int count = 0;
            for (int y = static_cast<int>(area.minY() * 2); y < static_cast<int>(area.maxY() * 2); ++y)
                for (int x = static_cast<int>(area.minX() * 2); x < static_cast<int>(area.maxX() * 2); ++x) {
                    const gfx::RGBA8 p = picture->pixel(x, y);
                    if (std::abs(p.r - background.r) + std::abs(p.g - background.g) +
                            std::abs(p.b - background.b) >
                        60)
                        ++count;
                }
            return count;
        };
        // Back and forward have no history here and are drawn in their disabled look, and a lower
        // count is enough for them than for refresh and share.
        EXPECT_GT(drawnPixels(*screen_->backButton()), 40) << "back";
        EXPECT_GT(drawnPixels(*screen_->forwardButton()), 40) << "forward";
        EXPECT_GT(drawnPixels(*screen_->refreshButton()), 80) << "refresh";
        EXPECT_GT(drawnPixels(*screen_->shareButton()), 80) << "share";

        ui::Driver driver;
        EXPECT_EQ(driver.find(ui::Query::text("Refresh")), toolbar->viewForItem(*screen_->refreshButton()));
        EXPECT_EQ(driver.find(ui::Query::text("Share")), toolbar->viewForItem(*screen_->shareButton()));
        if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + (pad ? "/web-pad.png" : "/web-phone.png")));
        }
        // Takes this device's window away before the next round builds its own.
        window_.reset();
    }
}

TEST_F(WebScreenTest, AFailureBeforeCommitShowsTheFailedViewAndTryAgainLoadsTheAddressAgain) {
    auto& app = ui::Application::shared();
    screen_->loadItemAtPath("unreachable.example/");
    // Leaves the load under way, so the overlay and the activity indicator can be checked before
    // the failure is sent.
    show(false);
    auto web = screen_->webView();
    ASSERT_TRUE(web->currentNavigation()) << "the load has started";
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(overlayShown(screen_->loadingView()));

    // Fails the navigation before it has committed. There is no page to show at that point, so the
    // failed view takes the place of the loading overlay.
    ASSERT_TRUE(web->failProvisionalNavigation(
        fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::CannotFindHost,
                         "A server with the specified hostname could not be found.")));
    settle();
    EXPECT_EQ(screen_->loadingStatus(), MTLoadingStatus::Failed);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(overlayShown(screen_->loadingView()));
    EXPECT_TRUE(overlayShown(screen_->failedView()));

    // Compared after the tap to prove that exactly one new request went out; the list already
    // holds the failed one.
    const auto requests = web->loadedRequests().size();
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Try Again"))) << driver.lastError();
    settle();
    ASSERT_EQ(web->loadedRequests().size(), requests + 1);
    EXPECT_EQ(web->loadedRequests().back().url.absoluteString(), "https://unreachable.example/");
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(overlayShown(screen_->failedView()));

    // Committed, then failed: the page stays, the overlay and indicator go, the buttons are untouched.
    ASSERT_TRUE(web->commitNavigation());
    ASSERT_TRUE(
        web->failNavigation(fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::NetworkConnectionLost)));
    settle();
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(overlayShown(screen_->loadingView()));
    EXPECT_FALSE(overlayShown(screen_->failedView()));
    // A failure after commit never reaches the finish that updates the buttons, so back is still
    // disabled and still has its tinted image.
    EXPECT_FALSE(screen_->backButton()->isEnabled());
    EXPECT_TRUE(screen_->backButton()->image()->isTemplate());
}

TEST_F(WebScreenTest, ALinkHandedToTheSystemWhileAPageLoadsLetsThatPageFinish) {
    auto& app = ui::Application::shared();
    screen_->loadItemAtPath("https://example.org/start");
    show(false);
    auto web = screen_->webView();
    ASSERT_TRUE(web->currentNavigation());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());

    // The mailto link is cancelled inside the web view and passed on to the system. It must not be
    // taken for the end of the load in progress, or the overlay would go while the page is still
    // on its way.
    web->activateLink(request("mailto:help@example.org"));
    settle();
    ASSERT_EQ(app.openedURLs().size(), 1u);
    // The page still on its way arrives and takes the overlay and the indicator away.
    ASSERT_TRUE(web->commitNavigation());
    ASSERT_TRUE(web->finishNavigation());
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/start");
    EXPECT_EQ(screen_->loadingStatus(), MTLoadingStatus::Loaded);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(overlayShown(screen_->loadingView()));

    // A page replaced while loading ends cancelled; the one replacing it shows the overlay until it is in.
    web->activateLink(request("https://example.org/slow"));
    settle();
    ASSERT_TRUE(web->currentNavigation());
    // Starts a second load before the first has committed, which ends the first as cancelled. Were
    // that treated as a failure, the failed view would cover a page that is still loading.
    web->activateLink(request("https://example.org/next"));
    settle();
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(overlayShown(screen_->loadingView()));
    EXPECT_FALSE(overlayShown(screen_->failedView())) << "a replaced page is no failure";
    ASSERT_TRUE(web->commitNavigation());
    ASSERT_TRUE(web->finishNavigation());
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/next");
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(overlayShown(screen_->loadingView()));
}

TEST_F(WebScreenTest, TheShareSheetCarriesTheScreensAddress) {
    screen_->loadItemAtPath("example.org/start");
    show();
    // Moves the page away first, so that the shared address and the shown one differ and the test
    // can tell which of them the sheet received.
    screen_->webView()->activateLink(request("https://example.org/elsewhere"));
    settle();

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::id("shareButton"))) << driver.lastError();
    settle();
    auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(screen_->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    EXPECT_EQ(sheet->activityItems().front().stringValue(), "https://example.org/start");
    // The sheet also displays the address, so the person sees what will be shared.
    EXPECT_EQ(driver.topAlert()->alertMessage(), "https://example.org/start");
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/web-share-phone.png"));
    }
    ASSERT_TRUE(driver.tapAlertButton("Copy")) << driver.lastError();
    settle();
    EXPECT_EQ(sheet->completedActivityType(), std::optional<std::string>(ui::kActivityTypeCopyToPasteboard));
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(shownURL(), "https://example.org/elsewhere")
        << "the sheet covers the page without replacing it";
}

// On a tablet the sheet is a popover pointing at the share button, and stays there while the page moves
// on by itself beneath it (the toolbar is given its items again).
TEST_F(WebScreenTest, OnATabletTheShareSheetPointsAtTheShareButton) {
    // Early enough although SetUp has made the screen: its view is loaded only in show(), after
    // this change.
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    screen_->loadItemAtPath("example.org/start");
    show();
    auto web = screen_->webView();

    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::id("shareButton"))) << driver.lastError();
    settle();
    // Kept for the whole test: the popover is measured against this view, and a later check makes
    // sure the toolbar still uses it.
    auto share = screen_->toolbar()->viewForItem(*screen_->shareButton());
    ASSERT_TRUE(share);
    // Runs twice, before and after the page changes. An assertion that fails inside ends only this
    // call, and the trace says which of the two it was.
    auto pointsAtShare = [&](const char* when) {
        SCOPED_TRACE(when);
        window_->layoutIfNeeded();
        auto box = driver.find(ui::Query::className("ActivitySheet"));
        ASSERT_TRUE(box);
        const gfx::Rect button = share->convertRectToView(share->bounds(), nullptr);
        const gfx::Rect popover = box->convertRectToView(box->bounds(), nullptr);
        // Both rectangles are in window coordinates. The bubble must end 13 points above the
        // button, give or take half a point, and its sides must lie on either side of the button's
        // middle.
        EXPECT_NEAR(popover.maxY(), button.minY() - 13, 0.5) << "above the bar, its arrow on the button";
        EXPECT_LT(popover.minX(), button.midX());
        EXPECT_GT(popover.maxX(), button.midX());
        // 768 is the width of the tablet's screen held upright.
        EXPECT_LT(popover.maxX(), 768) << "within the screen";
        // Drawn: the arrow's tip over the middle of the share icon, the bubble whole where the arrow
        // meets its corner (the page beneath is black).
        auto picture = ui::renderScreen(2);
        // Takes a position in points, doubles it for the picture's scale and calls the pixel light
        // when its red value is above 200.
        auto light = [&](double x, double y) { return picture->pixel(int(x * 2), int(y * 2)).r > 200; };
        // Four points above the button is inside the 13-point gap, so only the arrow can be light
        // there. The third sample, at the same height but right of the bubble, must be dark, which
        // shows that light pixels do not simply come from the page.
        EXPECT_TRUE(light(button.midX(), button.minY() - 4)) << "the arrow's tip";
        EXPECT_TRUE(light(popover.maxX() - 2, popover.maxY() - 2)) << "the corner beside the arrow";
        EXPECT_FALSE(light(popover.maxX() + 2, button.minY() - 4)) << "the page right of the bubble";
        EXPECT_TRUE(driver.find(ui::Query::text("Copy")));
        EXPECT_FALSE(driver.find(ui::Query::text("Cancel"))) << "a popover's cancel is a tap outside it";
    };
    pointsAtShare("as it opens");
    web->activateLink(request("https://example.org/next"));
    settle();
    ASSERT_EQ(shownURL(), "https://example.org/next");
    EXPECT_EQ(screen_->toolbar()->viewForItem(*screen_->shareButton()), share) << "the same button";
    pointsAtShare("after the page moved on");
    if (const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::writeScreenPNG(std::string(dir) + "/web-share-pad.png"));
    }
}

TEST_F(WebScreenTest, ANewWindowLinkLoadsHereAndEveryAppearanceReloadsTheAddress) {
    screen_->loadItemAtPath("https://example.org/start");
    show();
    auto web = screen_->webView();
    // The false marks a link that asks for a window of its own; the screen has none to offer and
    // loads it in place.
    web->activateLink(request("https://example.org/popup"), false);
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/popup") << "replaces the page in the same web view";

    // Covers the screen and uncovers it again, which makes it appear a second time. It then loads
    // the address it was given, not the popup page it had been showing.
    navigation_->pushViewController(ui::ViewController::create(), false);
    settle();
    navigation_->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(shownURL(), "https://example.org/start");
    EXPECT_EQ(web->loadedRequests().back().url.absoluteString(), "https://example.org/start");
}

TEST_F(WebScreenTest, ThemingLeavesTheLoadingOverlayHalfTransparent) {
    // Loads the view with no theme set, to read the overlay's colour from before any theming.
    screen_->view();
    EXPECT_EQ(screen_->loadingView()->backgroundColor(), gfx::Color::clear())
        << "clear until the first theming";
    screen_->setTheme(AdultModeTheme::singleton());
    screen_->loadItemAtPath("https://example.org/");
    show();
    auto colour = screen_->loadingView()->backgroundColor();
    ASSERT_TRUE(colour);
    EXPECT_DOUBLE_EQ(colour->a, 0.5);
    // The overlay takes the screen's themed background at half opacity, so the page beneath still
    // shows through.
    EXPECT_EQ(screen_->view()->backgroundColor()->withAlpha(0.5), *colour);
}

// The same screen fetching its pages from the in-process back end over TLS.
class WebScreenFetchTest : public apitest::BackendFixture {
  protected:
    // Makes no screen: the test creates it itself and keeps its page loader, so the pages really
    // are fetched.
    void SetUp() override {
        BackendFixture::SetUp();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
    }
    void TearDown() override {
        // The window and the screen are released while the back end still exists; the base
        // fixture's tear-down comes last.
        window_.reset();
        screen_.reset();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        BackendFixture::TearDown();
    }
    // Loads the address and waits for the load to end (finished or failed).
    void load(const std::string& address) {
        // Neither outcome until this load has ended.
        screen_->setLoadingStatus(MTLoadingStatus::Initial);
        screen_->loadItemAtPath(address);
        // Relies on the reset above: with the status of the previous load still in place, the wait
        // would be over before the new one had begun.
        ASSERT_TRUE(loop().runUntil([this] {
            return screen_->loadingStatus() == MTLoadingStatus::Loaded ||
                   screen_->loadingStatus() == MTLoadingStatus::Failed;
        })) << address;
        // Lets the overlays finish fading, as the test compares their alpha with exactly 0 and 1.
        advance(1.0);
        runUntilIdle();
    }
    std::shared_ptr<VLWebViewController> screen_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(WebScreenFetchTest, PagesComeOverTLSAndAHostThatCannotBeReachedShowsTheFailedView) {
    screen_ = ui::ViewController::create<VLWebViewController>();
    window_ = ui::Window::create();
    window_->setRootViewController(ui::NavigationController::create<VLNavigationController>(screen_));
    window_->makeKeyAndVisible();
    runUntilIdle();
    // Without a page loader the loads below would not reach the server, so this is settled first.
    ASSERT_TRUE(screen_->webView()->hasPageLoader());

    // Host and port without a scheme, so the screen has to add https itself, as the address
    // checked after the load shows.
    const std::string host = server_->hostAndPort();
    load(host + "/Vantor");
    auto web = screen_->webView();
    ASSERT_EQ(screen_->loadingStatus(), MTLoadingStatus::Loaded);
    ASSERT_TRUE(web->lastPageResponse());
    EXPECT_EQ(web->lastPageResponse()->statusCode, 200);
    EXPECT_GT(web->lastPageResponse()->length, 0u);
    EXPECT_EQ(web->URL()->absoluteString(), "https://" + host + "/Vantor");

    // A page the server does not have is still a page (its error page).
    load(host + "/no-such-page");
    EXPECT_EQ(screen_->loadingStatus(), MTLoadingStatus::Loaded);
    // An error status still arrives as a page: the load counts as finished, and the page joins the
    // history, which is why going back is possible.
    EXPECT_GE(web->lastPageResponse()->statusCode, 400);
    EXPECT_TRUE(web->canGoBack());

    // Nothing listens there: the load fails before commit.
    load("127.0.0.1:1/");
    EXPECT_EQ(screen_->loadingStatus(), MTLoadingStatus::Failed);
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    // Either way of being out of sight will do for the loading overlay, while the failed view must
    // be fully opaque.
    EXPECT_TRUE(screen_->loadingView()->isHidden() || screen_->loadingView()->alpha() == 0);
    EXPECT_EQ(screen_->failedView()->alpha(), 1);
    // The failed load never committed, so the web view keeps the address of the error page before
    // it.
    EXPECT_EQ(web->URL()->absoluteString(), "https://" + host + "/no-such-page") << "the last page stays";
}

}  // namespace

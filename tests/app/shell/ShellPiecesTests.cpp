// The shell's small decision tables and views without the network: the subtitle migration, the
// orientation masks, the loading screen's top distance, the title view's width limits, the cast bar's
// insets and the cast manager's discovery notices.
#include <gtest/gtest.h>

#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastManager.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "TestSupport.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Device.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"

namespace {

// Tests here write to process-wide objects: the current device, the shared app delegate and the
// shared application. TearDown puts them back, so a pad screen or a landscape flag set by one test
// does not change the widths and masks the next one reads.
class ShellPiecesTest : public vtest::Fixture {
  protected:
    void TearDown() override {
        fnd::Device::current().resetForTesting();
        VLAppDelegate::resetSharedAppDelegateForTesting();
        ui::Application::shared().resetForTesting();
        // The base fixture is torn down last, once the shell's own singletons are back in their
        // initial state.
        Fixture::TearDown();
    }
};

// Each case stores a value, runs the migration and reads the same key back. A display name becomes
// its code ("Svenska" gives "sv_vtlm"), and a code stays as it is, so a second run does no harm to
// "fi_vtlm". Matching is exact: "svenska" and "Swedish" end as an empty string. A key that was
// absent must stay absent.
TEST_F(ShellPiecesTest, StoredSubtitleNamesBecomeCodes) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Svenska", "sv_vtlm"},      {"Suomi", "fi_vtlm"}, {"Norsk", "nb_vtlm"}, {"Dansk", "da_vtlm"},
        {"fi_vtlm", "fi_vtlm"},      {"Swedish", ""},      {"svenska", ""},      {"", ""},
        {std::nullopt, std::nullopt}};
    auto app = VLAppDelegate::create();
    auto& defaults = fnd::UserDefaults::standard();
    for (const Case& c : cases) {
        // The defaults live on between cases. Without the removal, the last case would still find
        // the empty string left by the one before it and could not stand for an absent key.
        if (c.stored)
            defaults.setString(kVLLastSelectedSubtitleKey, *c.stored);
        else
            defaults.removeObjectForKey(kVLLastSelectedSubtitleKey);
        app->checkAndMigrateSavedSubtitle();
        EXPECT_EQ(defaults.stringForKey(kVLLastSelectedSubtitleKey), c.expected)
            << c.stored.value_or("(absent)");
    }
}

TEST_F(ShellPiecesTest, OrientationMaskByIdiomAndLandscapeFlag) {
    auto app = VLAppDelegate::create();
    auto& application = ui::Application::shared();
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application, nullptr),
              ui::InterfaceOrientationMask::Portrait);
    // The flag widens the phone's mask from portrait alone to 26.
    app->setAllowLandscape(true);
    EXPECT_EQ(static_cast<unsigned>(*app->supportedInterfaceOrientationsForWindow(application, nullptr)),
              26u);
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    // Cleared again so that the pad's wider mask cannot come from the flag the phone case left on.
    // The result, 30, is the phone's landscape mask of 26 plus the bit worth 4.
    app->setAllowLandscape(false);
    EXPECT_EQ(static_cast<unsigned>(*app->supportedInterfaceOrientationsForWindow(application, nullptr)),
              30u);
}

// Changes only the idiom of its own copy; the size and orientation stay those of the screen passed
// in.
fnd::ScreenEnvironment unspecifiedIdiom(fnd::ScreenEnvironment screen) {
    screen.idiom = fnd::UserInterfaceIdiom::Unspecified;
    return screen;
}

// The tablet distance follows the orientation and not the size: the 320x568 screen gives 225 as a
// phone but 450, the portrait tablet value, once its idiom is unspecified. Among phones the taller
// screen has the smaller distance, 217 against 225.
TEST_F(ShellPiecesTest, LoadingScreenTopDistanceByDevice) {
    struct Case {
        fnd::ScreenEnvironment screen;
        double expected;
    };
    const Case cases[] = {
        {fnd::ScreenEnvironment::phone320x568(), 225},
        {fnd::ScreenEnvironment::phone375x667(), 217},
        {fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait), 450},
        {fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft), 322},
        // Any idiom other than the phone's counts as a tablet.
        {unspecifiedIdiom(fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::Portrait)), 450},
        {unspecifiedIdiom(fnd::ScreenEnvironment::phone320x568()), 450},
    };
    for (const Case& c : cases) {
        // The screen is set before the controller exists, and each case gets a fresh controller,
        // so no constraint worked out for an earlier screen is read.
        fnd::Device::current().setScreen(c.screen);
        auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
        // Called for its effect: the view has to be loaded before the constraint and the spinner
        // are read.
        loading->view();
        EXPECT_EQ(loading->topLayoutConstraint()->constant(), c.expected);
        EXPECT_TRUE(loading->activityIndicator()->isAnimating());
    }
    // A fade without a block calls nothing and leaves the view transparent.
    auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
    loading->hideAnimatedWithCompletion(nullptr);
    // The fade takes time, so alpha is read only after the clock has moved 0.6 seconds on, when it
    // must have reached zero.
    advance(0.6);
    EXPECT_EQ(loading->view()->alpha(), 0.0);
}

TEST_F(ShellPiecesTest, LoadingScreenSpinnerSitsCentredUnderTheLogo) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
    // There is no window here to size the view, so the test gives it the phone's frame and forces
    // the layout before measuring.
    loading->view()->setFrame({{0, 0}, {375, 667}});
    loading->view()->layoutIfNeeded();
    // Logo and spinner are both converted to the controller's view, because frames are only
    // comparable within one coordinate system.
    auto logo = loading->logoView()->convertRectToView(loading->logoView()->bounds(), loading->view());
    auto spinner = loading->activityIndicator()->convertRectToView(loading->activityIndicator()->bounds(),
                                                                   loading->view());
    EXPECT_EQ(logo.origin.y, 217);
    // A spinner of zero width could still pass the centring check below, so its size is checked
    // first.
    EXPECT_GT(spinner.size.width, 0);
    EXPECT_GE(spinner.origin.y, logo.maxY()) << "the spinner must not overlap the logo";
    EXPECT_DOUBLE_EQ(spinner.origin.x + spinner.size.width / 2, logo.origin.x + logo.size.width / 2);
    EXPECT_DOUBLE_EQ(logo.origin.x + logo.size.width / 2, 375.0 / 2);
    // The spinner's frames fill its box, so what is drawn is centred too.
    for (const auto& frame : loading->activityIndicator()->subviews())
        EXPECT_EQ(frame->frame(), loading->activityIndicator()->bounds());
}

// The view takes the title's width up to a limit: 175 on the phone, 420 on an upright pad, 660 on
// a pad in landscape. The texts of 40 and 120 letters are there to exceed the limit under test, so
// the width found is the limit itself.
TEST_F(ShellPiecesTest, TitleViewWidthIsLimitedByIdiomAndOrientation) {
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
    auto title = ui::View::create<VLNavigationTitleView>({{0, 0}, {100, 44}});
    title->titleLabel()->setText(std::string(40, 'W'));
    title->sizeToFit();
    EXPECT_EQ(title->frame().size.width, 175);
    EXPECT_EQ(title->titleLabel()->frame().maxX(), 175) << "the label ends at the view's edge";
    EXPECT_FALSE(title->titleLabel()->isHidden());

    // With the logo the width still follows the (hidden) title.
    title->setShowLogo(true);
    title->sizeToFit();
    EXPECT_TRUE(title->titleLabel()->isHidden());
    EXPECT_FALSE(title->logoImageView()->isHidden());
    EXPECT_EQ(title->frame().size.width, 175);

    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    title->setShowLogo(false);
    title->titleLabel()->setText(std::string(120, 'W'));
    title->sizeToFit();
    EXPECT_EQ(title->frame().size.width, 420);
    fnd::Device::current().setScreen(
        fnd::ScreenEnvironment::pad768x1024(fnd::InterfaceOrientation::LandscapeLeft));
    // Same text, new orientation: fitting again is what picks up the wider limit.
    title->sizeToFit();
    EXPECT_EQ(title->frame().size.width, 660);

    // Short titles keep their own width.
    title->titleLabel()->setText("Hi");
    title->sizeToFit();
    EXPECT_LT(title->frame().size.width, 100);
    EXPECT_GT(title->frame().size.width, 0);
}

// Each attach adds the bar's 44 points to both bottom insets, even if the bar is already in that
// view. Two attaches therefore give 88, and one removal leaves 44, although the bar itself is
// gone. A caller that wants its original inset back must attach once per removal.
TEST_F(ShellPiecesTest, CastBarAddsAndRemovesItsHeightFromTheInsets) {
    auto screen = ui::View::create({{0, 0}, {375, 667}});
    auto list = ui::View::create<ui::ScrollView>({{0, 0}, {375, 667}});
    screen->addSubview(list);
    auto bar = ui::View::create<VLCastBar>({{0, 0}, {375, 44}});
    bar->attachToSuperView(screen, list);
    bar->attachToSuperView(screen, list);
    EXPECT_EQ(bar->superview(), screen);
    EXPECT_EQ(list->contentInset().bottom, 88);
    EXPECT_EQ(list->scrollIndicatorInsets().bottom, 88);
    // The bar was created at the top of the screen and reaches the bottom through layout: 667 - 44
    // puts it at 623.
    screen->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), (gfx::Rect{{0, 623}, {375, 44}}));
    bar->removeFromSuperviewAdjustingScrollView(list);
    EXPECT_FALSE(bar->superview());
    EXPECT_EQ(list->contentInset().bottom, 44);
}

TEST_F(ShellPiecesTest, CastManagerKeepsOneScannerAndReportsReceivers) {
    // Declared before the tokens and so destroyed after them, since the observers hold a reference
    // to it. One list for the three names also lets the test check their order.
    std::vector<std::string> posted;
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<fnd::Subscription> tokens;
    for (const char* name :
         {kVTLMCastNoDevicesAvailable, kVTLMCastDeviceCameOnline, kVTLMCastDeviceWentOffline})
        tokens.push_back(
            center.addObserver(name, nullptr, [&](const fnd::Notification& n) { posted.push_back(n.name); }));

    auto manager = VLCastManager::create();
    EXPECT_FALSE(manager->deviceScanner());
    manager->startScanning();
    auto scanner = manager->deviceScanner();
    manager->startScanning();
    EXPECT_EQ(manager->deviceScanner(), scanner) << "one scanner per manager";
    EXPECT_EQ(scanner->applicationId(), kVTLMReceiverAppId);
    // Each start with no receiver known posts the notice again, even though the second start keeps
    // the existing scanner.
    EXPECT_EQ(posted, (std::vector<std::string>{kVTLMCastNoDevicesAvailable, kVTLMCastNoDevicesAvailable}));
    EXPECT_FALSE(manager->devicesExist());
    EXPECT_EQ(manager->castState(), VLCastState::Idle);

    posted.clear();
    scanner->deviceDidComeOnline({"tv-1", "Living Room", "Receiver"});
    EXPECT_TRUE(manager->devicesExist());
    // With a receiver online, a further start posts nothing, which is why the list below has no
    // entry between online and offline.
    manager->startScanning();
    // Losing the last receiver posts two notices in this order: the device went offline, then no
    // devices are available.
    scanner->deviceDidGoOffline("tv-1");
    EXPECT_EQ(posted, (std::vector<std::string>{kVTLMCastDeviceCameOnline, kVTLMCastDeviceWentOffline,
                                                kVTLMCastNoDevicesAvailable}));

    manager->stopScanning();
    EXPECT_FALSE(manager->deviceScanner());
    // The manager has let go of the scanner by now; the test's own handle still reaches it to see
    // that it stopped.
    EXPECT_FALSE(scanner->isScanning());
}

}  // namespace

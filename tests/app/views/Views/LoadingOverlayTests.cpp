// The loading and failed overlays and the spinners as a user sees them: fades on the run loop's
// clock, the failed overlay's message by reachability, "Try Again" through the driver, and the
// spinner's eight frames on the manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Theme/UIColor+LumenoTheme.h"
#include "Views/MTActivityIndicatorView.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLFailedView.h"
#include "Views/VLLoadingView.h"
#include "Views/VLRoundedRectButton.h"
#include "net/Reachability.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Driver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "uitest/ControlTestSupport.h"

namespace {

using Reach = net::ReachabilityStatus;

// Checks when the overlays and spinners show, what they say and what they do, by running nib-built
// or coded views against a clock that the tests move with advance(). The two helpers put an
// overlay into the fixture's window at alpha 0, so a test sees the whole fade that animateIn()
// starts. Tests then read the view's own state or ask a ui::Driver, which finds views by id or
// text. Reachability and the nib registry are shared beyond one test, so TearDown() puts both
// back. The spinner tests work without the window and look at the images, subviews and sizes that
// a style produces.
class OverlayTest : public ctltest::ControlFixture {
  protected:
    // The nibs are registered after the base set-up and again for each test, because TearDown()
    // resets the registry and the two helpers below load their overlays from it.
    void SetUp() override {
        ctltest::ControlFixture::SetUp();
        VLFailedView::registerNib();
        VLLoadingView::registerNib();
    }
    // Without the return to Unknown, the status set by the last table row would carry over into
    // the next test that shows a failed overlay without a message of its own.
    void TearDown() override {
        net::ReachabilityManager::shared().setStatusForTesting(Reach::Unknown);
        ui::Nib::resetForTesting();
        ctltest::ControlFixture::TearDown();
    }
    // The window holds the overlay as well as the caller, so dropping the returned pointer does
    // not take it off screen. A test that makes several in a loop has to call
    // removeFromSuperview() after each.
    std::shared_ptr<VLFailedView> failedView() {
        auto view = ui::loadInstanceFromNib<VLFailedView>();
        view->setFrame(window()->bounds());
        view->setAlpha(0);
        window()->addSubview(view);
        return view;
    }
    std::shared_ptr<VLLoadingView> loadingView() {
        auto view = ui::loadInstanceFromNib<VLLoadingView>();
        view->setFrame(window()->bounds());
        view->setAlpha(0);
        window()->addSubview(view);
        return view;
    }
};

class RetryCounter : public VLFailedViewDelegate {
  public:
    void failedViewRetryTapped() override { ++taps; }
    int taps = 0;
};

TEST_F(OverlayTest, TheFailedOverlaysMessageFollowsReachabilityOnlyWhenNoneIsSet) {
    struct Row {
        const char* name;
        // Tells a message taken away from one never touched: with false and no `message`, neither
        // setter runs and the set-up's generic text stays; with true the text is set to nullopt
        // and reachability picks it.
        bool clearMessage;
        std::optional<std::string> message;  // set before it comes in (when not cleared)
        Reach reachability;
        std::string shown;
    };
    const std::string generic = kVLFailedViewGenericMessage;
    const std::string connection = kVLFailedViewConnectionMessage;
    const Row rows[] = {
        {"set-up message, offline", false, std::nullopt, Reach::NotReachable, generic},
        {"set-up message, online", false, std::nullopt, Reach::ReachableViaWiFi, generic},
        {"no message, online by Wi-Fi", true, std::nullopt, Reach::ReachableViaWiFi, generic},
        {"no message, online by WWAN", true, std::nullopt, Reach::ReachableViaWWAN, generic},
        {"no message, offline", true, std::nullopt, Reach::NotReachable, connection},
        {"no message, not known yet", true, std::nullopt, Reach::Unknown, connection},
        {"an empty message is a message", false, std::string(), Reach::NotReachable, ""},
        {"a screen's own message", false, std::string("Nothing here yet."), Reach::NotReachable,
         "Nothing here yet."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before animateIn(), so that the status is in place when the overlay settles its
        // text. For "no message, offline" the order is NotReachable, then nullopt, then
        // animateIn(), which gives the connection message.
        net::ReachabilityManager::shared().setStatusForTesting(row.reachability);
        auto failed = failedView();
        if (row.clearMessage) failed->setErrorMessage(std::nullopt);
        if (row.message) failed->setErrorMessage(row.message);
        failed->animateIn();
        EXPECT_EQ(failed->label()->text(), row.shown);
        // The getter gives back the text on show, even in the rows that set nullopt just before.
        EXPECT_EQ(failed->errorMessage(), row.shown);
        advance(0.3);
        EXPECT_EQ(failed->alpha(), 1);
        ui::Driver driver;
        // The row with the empty message has no visible text to look up, so the label check above
        // is its whole test.
        if (!row.shown.empty()) {
            EXPECT_EQ(driver.textOf(ui::Query::id("failedMessage")), row.shown);
        }
        // Leaves one view with the id "failedMessage" in the window for the next row's query.
        failed->removeFromSuperview();
    }
}

TEST_F(OverlayTest, TheFailedOverlayIsBuiltByItsNibAndOnlyFades) {
    auto failed = failedView();
    EXPECT_EQ(failed->backgroundColor(), LumenoTheme::defaultBackgroundColor());
    EXPECT_EQ(failed->label()->textColor(), LumenoTheme::slabColor());
    ASSERT_TRUE(failed->tryAgainButton());
    EXPECT_EQ(failed->tryAgainButton()->titleForState(ui::ControlState::Normal), "Try Again");
    ASSERT_TRUE(failed->topImage());
    ASSERT_TRUE(failed->verticalTopConstraint());
    // The lookup by identifier has to give the same constraint object as the outlet, not just an
    // equal one.
    EXPECT_EQ(ui::constraintWithIdentifier(*failed, "verticalTopConstraint"),
              failed->verticalTopConstraint());

    failed->animateIn();
    advance(0.3);
    failed->animateHide();
    advance(0.3);
    EXPECT_EQ(failed->alpha(), 0);
    EXPECT_FALSE(failed->isHidden()) << "only transparent, never hidden";

    failed->animateIn();
    advance(0.3);
    // Hides the message through the label's alpha, so the backdrop and the button keep theirs at
    // 1.
    failed->setContentHidden(true);
    EXPECT_EQ(failed->label()->alpha(), 0);
    EXPECT_EQ(failed->alpha(), 1);
    EXPECT_EQ(failed->tryAgainButton()->alpha(), 1) << "only the message hides";
    failed->setContentHidden(false);
    EXPECT_EQ(failed->label()->alpha(), 1);

    // Made in code it runs the same set-up (no outlets, so just the backdrop and the message).
    auto coded = ui::View::create<VLFailedView>();
    EXPECT_EQ(coded->backgroundColor(), LumenoTheme::defaultBackgroundColor());
    EXPECT_EQ(coded->errorMessage(), kVLFailedViewGenericMessage);
}

TEST_F(OverlayTest, TryAgainReachesTheDelegateAndNothingElse) {
    auto failed = failedView();
    failed->animateIn();
    advance(0.3);
    ui::Driver driver;
    ASSERT_TRUE(driver.tap(ui::Query::text("Try Again"))) << "no delegate: the tap is ignored";

    // The test holds the one lasting strong reference, which is what lets the reset further down
    // end the delegate's life while the overlay is still on screen.
    auto delegate = std::make_shared<RetryCounter>();
    failed->setDelegate(delegate);
    ASSERT_TRUE(driver.tap(ui::Query::text("Try Again")));
    EXPECT_EQ(delegate->taps, 1);

    // Held weakly: a screen gone leaves the button harmless.
    delegate.reset();
    ASSERT_TRUE(driver.tap(ui::Query::text("Try Again")));
    failed->animateHide();
    advance(0.3);
    EXPECT_FALSE(driver.exists(ui::Query::text("Try Again"))) << "a transparent overlay shows nothing";
}

TEST_F(OverlayTest, TheLoadingOverlayEndsAsTheLastRequestSays) {
    struct Row {
        const char* name;
        // Steps without a "wait" or "tick" between them run in the same turn, with no time
        // passing, which is how a request overtakes a fade that has barely begun.
        std::vector<const char*> steps;  // "in", "hide", "wait" (0.3 s), "tick" (one turn)
        bool shown;
    };
    const Row rows[] = {
        {"in", {"in", "wait"}, true},
        {"in then hide at once", {"in", "hide", "wait"}, false},
        {"in, a turn, then hide", {"in", "tick", "hide", "wait"}, false},
        {"hide then in at once", {"in", "wait", "hide", "in", "wait"}, true},
        {"hide, a turn, then in", {"in", "wait", "hide", "tick", "in", "wait"}, true},
        {"in, hide, in", {"in", "hide", "in", "wait"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto loading = loadingView();
        for (const char* step : row.steps) {
            // Made a std::string so that == compares the text; two const char* would compare
            // addresses.
            std::string s = step;
            if (s == "in") loading->animateIn();
            if (s == "hide") loading->animateHide();
            if (s == "wait") advance(0.3);
            if (s == "tick") runUntilIdle();
        }
        // Gives leftovers of an overtaken fade time to do damage. In "in, hide, in" the hide's
        // completion, if it still acted, would hide the overlay after the last request had shown
        // it.
        advance(1);
        // Unlike the failed overlay, this one is also hidden once it has faded out, and its
        // spinner stops.
        EXPECT_EQ(loading->isHidden(), !row.shown);
        EXPECT_EQ(loading->alpha(), row.shown ? 1 : 0);
        EXPECT_EQ(loading->activityIndicator()->isAnimating(), row.shown);
        loading->removeFromSuperview();
    }
}

TEST_F(OverlayTest, TheLoadingOverlayFadesInBeforeItsSpinnerStarts) {
    auto loading = loadingView();
    EXPECT_EQ(loading->backgroundColor(), LumenoTheme::defaultBackgroundColor());
    ASSERT_TRUE(loading->yAlignmentConstraint());
    // The constant is an offset from the middle: in a window 1000 points high the spinner's centre
    // would move from 500 to 460. The layout pass applies it before the centre is read.
    loading->yAlignmentConstraint()->setConstant(-40);
    loading->layoutIfNeeded();
    auto spinner = loading->activityIndicator();
    EXPECT_NEAR(spinner->center().y, window()->bounds().height() / 2 - 40, 0.5) << "screens move the spinner";

    loading->animateIn();
    EXPECT_FALSE(spinner->isAnimating());
    // 0.29 s and then 0.02 s fall on either side of the 0.3 s fade, so the spinner must start
    // between 0.29 and 0.31 s, not merely at some later time.
    advance(0.29);
    EXPECT_FALSE(spinner->isAnimating());
    advance(0.02);
    EXPECT_TRUE(spinner->isAnimating());
    loading->setContentHidden(true);  // ignored
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(loading->alpha(), 1);

    // Without the default animation it shows at once and the spinner stays still.
    auto quiet = loadingView();
    // Hidden beforehand so that the isHidden() check proves animateIn() shows the view again; the
    // alpha is read with no advance(), so no fade can be involved.
    quiet->setHidden(true);
    quiet->setPreventDefaultAnimation(true);
    quiet->animateIn();
    EXPECT_EQ(quiet->alpha(), 1);
    EXPECT_FALSE(quiet->isHidden());
    advance(1);
    EXPECT_FALSE(quiet->activityIndicator()->isAnimating());
}

TEST_F(OverlayTest, TheSpinnerCyclesItsEightFramesEverySevenTenths) {
    // Three ways of making the spinner: with a style, with a frame and from a nib. The White
    // passed to the first has no effect, since the loop expects ImageSequenceExtended from all
    // three.
    std::vector<std::shared_ptr<VLActivityIndicatorView>> spinners = {
        MTActivityIndicatorView::create<VLActivityIndicatorView>(MTActivityIndicatorStyle::White),
        ui::View::create<VLActivityIndicatorView>({10, 10, 100, 100}),
        ui::View::createFromNib<VLActivityIndicatorView>(),
    };
    for (const auto& spinner : spinners) {
        auto imageView = spinner->activityImageView();
        ASSERT_TRUE(imageView);
        EXPECT_FALSE(spinner->activityIndicatorView());
        ASSERT_EQ(imageView->animationImages().size(), 8u);
        EXPECT_EQ(spinner->style(), MTActivityIndicatorStyle::ImageSequenceExtended);
        EXPECT_DOUBLE_EQ(imageView->animationDuration(), 0.7);
        EXPECT_EQ(spinner->intrinsicContentSize(), imageView->animationImages().front()->size());
        ASSERT_EQ(spinner->subviews().size(), 1u);

        std::vector<std::string> names;
        for (const auto& frame : imageView->animationImages()) names.push_back(frame->name());
        EXPECT_EQ(names,
                  (std::vector<std::string>{"iconSpinner1", "iconSpinner2", "iconSpinner3", "iconSpinner4",
                                            "iconSpinner5", "iconSpinner6", "iconSpinner7", "iconSpinner8"}));
        spinner->startAnimating();
        const double slot = 0.7 / 8;
        // Moves to the middle of the first slot, away from the frame boundaries where rounding
        // could pick a neighbour. A slot is 0.0875 s, so frame 3 is read at 0.04375 + 3 x 0.0875 =
        // 0.30625 s.
        advance(slot / 2);
        // The second cycle proves the wrap: its frame 0 is read at 0.74375 s, past the 0.7 s
        // duration, and must be the first image again.
        for (int cycle = 0; cycle < 2; ++cycle) {
            for (int frame = 0; frame < 8; ++frame) {
                EXPECT_EQ(imageView->displayedImage(), imageView->animationImages()[frame])
                    << "cycle " << cycle << " frame " << frame;
                advance(slot);
            }
        }
        spinner->stopAnimating();
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_EQ(imageView->displayedImage(), nullptr) << "a stopped spinner shows no frame";
    }
}

TEST_F(OverlayTest, ThePlatformAndImageSpinnersAreBuiltOnlyBySetStyle) {
    auto grey = ui::View::create<MTActivityIndicatorView>({0, 0, 200, 200});
    ASSERT_TRUE(grey->activityIndicatorView());
    EXPECT_EQ(grey->activityIndicatorView()->activityIndicatorViewStyle(),
              ui::ActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(grey->intrinsicContentSize(), (gfx::Size{20, 20}));
    EXPECT_EQ(grey->frame(), (gfx::Rect{0, 0, 0, 0})) << "the given frame is not used";
    grey->startAnimating();
    EXPECT_TRUE(grey->activityIndicatorView()->isAnimating());

    auto frame = gfx::Image::withColor(gfx::Color::white(), {12, 12});
    // A single image builds no spinner of either kind, so the size is zero and startAnimating()
    // has nothing to act on.
    auto single = MTActivityIndicatorView::create(MTActivityIndicatorStyle::ImageSequence, {frame});
    EXPECT_FALSE(single->activityImageView());
    EXPECT_FALSE(single->activityIndicatorView());
    EXPECT_EQ(single->intrinsicContentSize(), (gfx::Size{0, 0}));
    single->startAnimating();  // nothing to start
    EXPECT_FALSE(single->isAnimating());

    // New images wait for the next style.
    single->setImages({frame, frame, frame});
    EXPECT_FALSE(single->activityImageView());
    single->setAnimationTime(0.5);
    // Setting the style it already has still rebuilds the content; this is the step that takes up
    // the three images and the 0.5 s stored above.
    single->setStyle(MTActivityIndicatorStyle::ImageSequence);
    ASSERT_TRUE(single->activityImageView());
    EXPECT_DOUBLE_EQ(single->activityImageView()->animationDuration(), 0.5);
    EXPECT_EQ(single->intrinsicContentSize(), (gfx::Size{12, 12}));

    single->setStyle(MTActivityIndicatorStyle::White);
    EXPECT_FALSE(single->activityImageView());
    ASSERT_TRUE(single->activityIndicatorView());
    EXPECT_EQ(single->subviews().size(), 1u) << "the image spinner was removed";
    // A value outside the enumeration removes the platform spinner and puts nothing in its place,
    // so the size falls back to zero.
    single->setStyle(static_cast<MTActivityIndicatorStyle>(9));
    EXPECT_TRUE(single->subviews().empty());
    EXPECT_EQ(single->intrinsicContentSize(), (gfx::Size{0, 0}));
}

}  // namespace

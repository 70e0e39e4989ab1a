// The modal animators in a window on the manual clock: the sheet's frames, transform and shade at the
// start and end of presenting and dismissing (and that a presentation and its dismissal paired by the
// keeper leave no shade), the windowed frame, the cast introduction's overlay and the search drop-in's
// backdrop, bar and keyboard.
#include <gtest/gtest.h>

#include <functional>

#include "ScreenKit/VLTransparentModalTransition.h"
#include "ScreenKit/VLTransparentTransition.h"
#include "ScreenKit/VLWindowedNavigationController.h"
#include "Search/VLSearchDropInTransition.h"
#include "TestSupport.h"
#include "Theme/KidsModeTheme.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/VisualEffectView.h"
#include "ui/Window.h"

namespace {

// Hands out whatever animator the test's closures make, so that one test can return the same
// animator both ways and another a new one for each call. A closure left unset gives null.
class Delegate : public ui::ViewControllerTransitioningDelegate {
  public:
    std::function<ui::AnimatedTransitioningPtr()> presenting;
    std::function<ui::AnimatedTransitioningPtr()> dismissing;
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr&, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) override {
        return presenting ? presenting() : nullptr;
    }
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr&) override {
        return dismissing ? dismissing() : nullptr;
    }
};

// Pairs each sheet's presentation and dismissal through one animator, as the drawer container does.
class KeepingDelegate : public ui::ViewControllerTransitioningDelegate {
  public:
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr&,
        const ui::ViewControllerPtr&) override {
        return keeper.transitionForPresented(presented);
    }
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override {
        return keeper.transitionForDismissed(dismissed);
    }
    VLModalTransitionKeeper keeper;
};

// A search screen as the drop-in sees it: a field that takes the keyboard.
class SearchScreen : public ui::ViewController, public VLSearchDropInScreen {
  public:
    std::string className() const override { return "SearchScreen"; }
    // Made with the screen and not in viewDidLoad, so that searchBarForDropIn has a field to
    // answer with before the view is loaded, and a test can ask the field about the keyboard even
    // when the screen was never shown.
    std::shared_ptr<ui::TextField> field = ui::View::create<ui::TextField>({{10, 10}, {300, 30}});
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view()->addSubview(field);
    }
    std::shared_ptr<ui::View> searchBarForDropIn() const override { return field; }
};

// Reads what is on screen at the clock's present moment. The checks halfway through an animation
// need this: in the middle of the search's fade it reads about 0.5.
double shownAlpha(const ui::View& view) {
    return ui::doubleValue(view.presentationValue("alpha"));
}
// The vertical part of the transform as shown, where 667 means 667 points below its place.
// std::get throws if the value is not an affine transform, so a wrong kind of value cannot pass as
// 0.
double shownTy(const ui::View& view) {
    return std::get<gfx::AffineTransform>(view.presentationValue("transform")).ty;
}

// Black subviews of the view: the shades laid on it.
std::vector<std::shared_ptr<ui::View>> shadesOn(const ui::View& view) {
    std::vector<std::shared_ptr<ui::View>> shades;
    // Looks at direct subviews and compares colour alone. Alpha is not asked, so a shade that is
    // still fully clear at the start of a presentation is found too.
    for (const auto& sub : view.subviews())
        if (sub->backgroundColor() == gfx::Color::black()) shades.push_back(sub);
    return shades;
}

// Puts a plain presenting controller in a key window on a 375 by 667 screen, so that the tests can
// give exact distances. The clock stands still until a test moves it, so a transition's first
// frame can be checked right after the present call.
class ModalTransitionsTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        // Set before the window is made, because the window is given no frame of its own and the
        // tests count on 375 by 667.
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        presenter_ = ui::ViewController::create();
        window_ = ui::Window::create();
        window_->setRootViewController(presenter_);
        window_->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        window_.reset();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }
    // A bare controller set up for a custom presentation through the given delegate. The tests
    // keep their own pointer to the delegate for the whole presentation, so nothing here relies on
    // the controller owning it.
    std::shared_ptr<ui::ViewController> customSheet(
        const std::shared_ptr<ui::ViewControllerTransitioningDelegate>& d) {
        auto sheet = ui::ViewController::create();
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        sheet->setTransitioningDelegate(d);
        return sheet;
    }

    std::shared_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ModalTransitionsTest, TheSheetSlidesUpOverAShadeAndItsDismissalThroughTheKeeperClearsIt) {
    auto delegate = std::make_shared<KeepingDelegate>();
    // The second round uses the same delegate and presenter. Its check for exactly one shade would
    // find two if the first dismissal had left its own behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto sheet = customSheet(delegate);
        bool presented = false;
        presenter_->presentViewController(sheet, true, [&] { presented = true; });
        auto& view = *sheet->view();

        // Start: one presenting-screen height below its place, the shade clear.
        auto shades = shadesOn(*presenter_->view());
        ASSERT_EQ(shades.size(), 1u) << "one shade over the presenting screen";
        // Held by the test so that its superview can still be asked after the dismissal takes it
        // down. The size check above also keeps front() off an empty list.
        auto shade = shades.front();
        EXPECT_EQ(shade->frame(), presenter_->view()->bounds());
        EXPECT_DOUBLE_EQ(shownTy(view), 667);
        EXPECT_DOUBLE_EQ(shownAlpha(*shade), 0);
        EXPECT_EQ(view.frame(), (gfx::Rect{{0, 0}, {375, 667}}));

        // The shade reaches 40 % at half time; the sheet is still on its way.
        settle(0.165);
        EXPECT_NEAR(shownAlpha(*shade), 0.4, 1e-6);
        EXPECT_GT(shownTy(view), 0);
        EXPECT_LT(shownTy(view), 667);
        EXPECT_FALSE(presented);

        // Brings the total to 0.165 + 0.17 = 0.335 s, just past the 0.33 s that the landscape test
        // waits, so the completion has run and the values are final.
        settle(0.17);
        EXPECT_TRUE(presented);
        EXPECT_EQ(view.transform(), gfx::AffineTransform::identity());
        EXPECT_DOUBLE_EQ(shownAlpha(*shade), 0.4);

        bool dismissed = false;
        sheet->dismissViewControllerAnimated(true, [&] { dismissed = true; });
        // Half time again: the shade's alpha is already 0 but it is still in the tree, so the fade
        // and the removal are checked apart.
        settle(0.165);
        EXPECT_NEAR(shownAlpha(*shade), 0, 1e-6) << "the shade lifts in the first half";
        EXPECT_TRUE(shade->superview()) << "and goes at the end";
        settle(0.17);
        EXPECT_TRUE(dismissed);
        // The transform is left at its end value after the dismissal. The view can still be read
        // here because the sheet pointer keeps it alive.
        EXPECT_DOUBLE_EQ(view.transform().ty, 667) << "slid down by the presenting screen's height";
        EXPECT_FALSE(shade->superview());
        EXPECT_TRUE(shadesOn(*presenter_->view()).empty()) << "no shade is left behind";
        EXPECT_EQ(delegate->keeper.count(), 0u) << "the animator is given back";
    }
}

TEST_F(ModalTransitionsTest, InLandscapeTheDismissalSlidesByThePresentersWidth) {
    ui::Application::shared().setStatusBarOrientation(fnd::InterfaceOrientation::LandscapeLeft);
    runUntilIdle();
    auto transition = std::make_shared<VLTransparentModalTransition>();
    auto delegate = std::make_shared<Delegate>();
    // Both closures hold the same animator, so the shade made when presenting is the one the
    // dismissal takes away, and the test can ask for it through shadeView().
    delegate->presenting = delegate->dismissing = [transition] { return transition; };
    auto sheet = customSheet(delegate);
    presenter_->presentViewController(sheet, true);
    settle(0.33);
    ASSERT_TRUE(transition->shadeView());
    // Read before the dismissal starts. This is the distance that differs from portrait, where the
    // sheet goes down by the presenter's height, 667.
    const double width = presenter_->view()->frame().size.width;
    sheet->dismissViewControllerAnimated(true);
    settle(0.33);
    EXPECT_DOUBLE_EQ(sheet->view()->transform().ty, width);
    EXPECT_FALSE(transition->shadeView());
}

TEST_F(ModalTransitionsTest, TheWindowedFrameIsCentredAndOffsetByTheInsets) {
    struct Case {
        const char* name;
        // 1 asks for the centred window and 0 for the sheet, which takes the presenter's frame as
        // it is.
        int style;
        bool windowed;
        gfx::EdgeInsets insets;
        gfx::AffineTransform transform;
        gfx::Rect expected;
    };
    // Centring 540 by 620 in 1024 by 768 gives x = (1024 - 540) / 2 = 242 and y = (768 - 620) / 2
    // = 74. A top inset of 20 moves y to 94. In the shifted row x is 242, plus 10 for the left
    // inset, plus 5 for the view's translation, which makes 257.
    const Case cases[] = {
        {"windowed, top inset 20", 1, true, {20, 0, 0, 0}, {}, {{242, 94}, {540, 620}}},
        {"no insets answered", 1, false, {}, {}, {{242, 74}, {540, 620}}},
        {"inset through a shifted view",
         1,
         true,
         {20, 10, 0, 0},
         gfx::AffineTransform::makeTranslation(5, 0),
         {{257, 94}, {540, 620}}},
        {"sheet style: the presenter's frame", 0, true, {20, 0, 0, 0}, {}, {{0, 0}, {1024, 768}}},
    };
    auto from = ui::ViewController::create();
    from->view()->setFrame({{0, 0}, {1024, 768}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ViewControllerPtr to;
        if (c.windowed) {
            auto windowed = ui::ViewController::create<VLWindowedNavigationController>();
            windowed->setEdgeInsetsForModalWindow(c.insets);
            to = windowed;
        } else {
            to = ui::ViewController::create();
        }
        to->view()->setFrame({{0, 0}, {540, 620}});
        to->view()->setTransform(c.transform);
        VLTransparentModalTransition transition;
        transition.setTransitionStyle(c.style);
        auto frame = transition.frameForPresentationWithToController(*to, *from);
        EXPECT_EQ(frame, c.expected);
    }
}

TEST_F(ModalTransitionsTest, TheCastIntroductionOverlayIsInPlaceAtOnceAndEachWayTakesOneSecond) {
    auto transition = std::make_shared<VLTransparentTransition>();
    auto delegate = std::make_shared<Delegate>();
    delegate->presenting = delegate->dismissing = [transition] { return transition; };
    auto overlay = customSheet(delegate);
    overlay->view()->setBackgroundColor(gfx::Color::clear());
    bool presented = false;
    presenter_->presentViewController(overlay, true, [&] { presented = true; });
    // Checked before the clock moves: the overlay has its full frame and alpha straight away,
    // unlike the sheet, which starts 667 points down.
    EXPECT_EQ(overlay->view()->frame(), presenter_->view()->frame());
    EXPECT_DOUBLE_EQ(shownAlpha(*overlay->view()), 1);
    EXPECT_TRUE(overlay->view()->window()) << "shown at once";
    EXPECT_TRUE(shadesOn(*presenter_->view()).empty());
    // 0.99 s and then 0.01 s close in on the one second: the completion must not have run before
    // it and must have run at it.
    settle(0.99);
    EXPECT_FALSE(presented);
    settle(0.01);
    EXPECT_TRUE(presented);

    bool dismissed = false;
    overlay->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    settle(0.99);
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(overlay->view()->window()) << "nothing moves or fades meanwhile";
    EXPECT_DOUBLE_EQ(shownAlpha(*overlay->view()), 1);
    settle(0.01);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(overlay->view()->window());
}

TEST_F(ModalTransitionsTest, TheSearchDropsInOverABlurOfTheThemesStyleAndFadesOutOnCancel) {
    struct Case {
        const char* name;
        std::shared_ptr<Theme> theme;
        bool withSearch;
        ui::BlurEffectStyle style;
    };
    const Case cases[] = {
        {"no theme: dark", nullptr, true, ui::BlurEffectStyle::Dark},
        {"Family theme: light", KidsModeTheme::singleton(), true, ui::BlurEffectStyle::Light},
        {"no search screen: backdrop only", nullptr, false, ui::BlurEffectStyle::Dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made in the row without a search too, where it stays outside the navigation stack, so
        // the keyboard checks below have a field to ask.
        auto search = ui::ViewController::create<SearchScreen>();
        ui::ViewControllerPtr root =
            c.withSearch ? ui::ViewControllerPtr(search) : ui::ViewController::create();
        auto navigation = ui::NavigationController::create(root);
        auto theme = c.theme;
        auto delegate = std::make_shared<Delegate>();
        // Each way gets its own animator, so the fade out cannot rely on anything the presenting
        // animator remembered.
        delegate->presenting = [theme] { return std::make_shared<VLSearchDropInTransition>(theme); };
        delegate->dismissing = [theme] { return std::make_shared<VLSearchDropInTransition>(theme); };
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        navigation->setTransitioningDelegate(delegate);
        presenter_->presentViewController(navigation, true);

        auto backdrop = navigation->view()->subviews().front();
        EXPECT_EQ(backdrop->frame(), navigation->view()->bounds());
        ASSERT_EQ(backdrop->subviews().size(), 1u);
        auto effect = std::dynamic_pointer_cast<ui::VisualEffectView>(backdrop->subviews().front());
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->blurStyle(), c.style);
        EXPECT_EQ(navigation->view()->frame(), window_->bounds());
        if (c.withSearch) {
            // Looked at before the clock moves, so this is the bar's starting place, 64 points
            // above the top edge, from which it drops in.
            EXPECT_DOUBLE_EQ(navigation->navigationBar()->frame().origin.y, -64.0)
                << "parked above the screen";
            EXPECT_TRUE(search->field->isFirstResponder()) << "the keyboard rises";
        } else {
            EXPECT_FALSE(search->field->isFirstResponder());
        }
        settle(0.3);
        EXPECT_EQ(presenter_->presentedViewController(), navigation);

        navigation->dismissViewControllerAnimated(true);
        EXPECT_FALSE(search->field->isFirstResponder()) << "the keyboard goes at once";
        settle(0.15);
        EXPECT_NEAR(shownAlpha(*navigation->view()), 0.5, 0.05) << "fading out";
        settle(0.15);
        EXPECT_EQ(navigation->view()->alpha(), 0);
        EXPECT_FALSE(presenter_->presentedViewController());
    }
}

TEST_F(ModalTransitionsTest, DismissingTheSearchFromANavigationControllerFadesTheSearchNotThePresenter) {
    auto content = ui::ViewController::create();
    // Here the presenting side is a navigation controller as well, so the animator cannot tell the
    // search from the presenter by class alone.
    auto presenter = ui::NavigationController::create(content);
    window_->setRootViewController(presenter);
    runUntilIdle();
    auto search = ui::ViewController::create<SearchScreen>();
    auto navigation = ui::NavigationController::create(search);
    auto delegate = std::make_shared<Delegate>();
    delegate->presenting = delegate->dismissing = [] { return std::make_shared<VLSearchDropInTransition>(); };
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    navigation->setTransitioningDelegate(delegate);
    // The content screen makes the call, yet the checks below find the search on the navigation
    // controller around it, which is the side that must be left alone.
    content->presentViewController(navigation, true);
    settle(0.3);
    ASSERT_EQ(presenter->presentedViewController(), navigation);
    // Counted while the search is up, so a backdrop laid on the presenter during the dismissal
    // would make the number larger.
    const auto presenterSubviews = presenter->view()->subviews().size();
    ASSERT_TRUE(search->field->isFirstResponder());

    navigation->dismissViewControllerAnimated(true);
    EXPECT_FALSE(search->field->isFirstResponder()) << "the keyboard goes at once";
    settle(0.15);
    EXPECT_NEAR(shownAlpha(*navigation->view()), 0.5, 0.05) << "the search fades out";
    settle(0.15);
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_EQ(navigation->view()->alpha(), 0);
    EXPECT_EQ(presenter->view()->window(), window_) << "the presenter stays on screen";
    EXPECT_EQ(presenter->view()->subviews().size(), presenterSubviews) << "no backdrop laid on it";
    EXPECT_DOUBLE_EQ(presenter->view()->alpha(), 1);
}

}  // namespace

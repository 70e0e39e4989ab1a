// The view, layout, nib, border, reuse-identifier and string categories, and the busy state of the
// screens that wait with a spinner.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Theme/UIView+Borders.h"
#include "Views/UICollectionViewCell+vantorlumeno.h"
#include "Views/UITableViewCell+vantorlumeno.h"
#include "Views/UITableViewHeaderFooterView+vantorlumeno.h"
#include "Views/UIView+AutoLayoutHelpers.h"
#include "Views/UIView+NibLoading.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLCheckmarkTableCell.h"
#include "Views/VLErrorLabelCell.h"
#include "Views/VLLabel.h"
#include "shared/ViewControllerActivityDelegate.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"
#include "uitest/ControlTestSupport.h"

namespace {

using A = ui::LayoutAttribute;

// Adds nothing to the shared fixture; it only gives these tests their own suite name. The window()
// and runUntilIdle() calls below come from the base, which is why the string test, needing
// neither, uses a plain TEST.
class CategoriesTest : public ctltest::ControlFixture {};

TEST_F(CategoriesTest, PinnedSubviewsFollowTheirContainer) {
    auto container = ui::View::create({0, 0, 300, 200});
    window()->addSubview(container);
    // The starting frame matches neither container size used below, so a frame equal to the
    // container's can only come from layout.
    auto backdrop = ui::View::create({5, 5, 10, 10});
    AutoLayoutHelpers::addSubviewAndConstrainToBounds(*container, backdrop);
    EXPECT_EQ(backdrop->superview(), container);
    EXPECT_FALSE(backdrop->translatesAutoresizingMaskIntoConstraints());
    container->layoutIfNeeded();
    EXPECT_EQ(backdrop->frame(), container->bounds());
    // Both dimensions change, one up and one down, to show that the pinning is a lasting
    // constraint and not a frame copied once.
    container->setFrame({0, 0, 400, 100});
    container->layoutIfNeeded();
    EXPECT_EQ(backdrop->frame(), (gfx::Rect{0, 0, 400, 100}));

    // The four constraints, on the superview, right, bottom, left, top.
    auto other = ui::View::create();
    container->addSubview(other);
    // The container already holds the constraints that pin the backdrop, so the new ones are
    // counted and indexed from this size rather than from zero.
    const auto before = container->constraints().size();
    AutoLayoutHelpers::constrainToSuperviewbounds(other);
    ASSERT_EQ(container->constraints().size(), before + 4);
    const std::vector<A> order{A::Right, A::Bottom, A::Left, A::Top};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& constraint = container->constraints()[before + i];
        EXPECT_EQ(constraint->firstAttribute(), order[i]);
        EXPECT_EQ(constraint->firstItem().get(), other.get());
        EXPECT_EQ(constraint->secondItem().get(), container.get());
    }
    // Unlike addSubviewAndConstrainToBounds, which cleared this flag on the backdrop,
    // constrainToSuperviewbounds leaves it alone. A caller that wants only constraints to place
    // the view has to clear it itself.
    EXPECT_TRUE(other->translatesAutoresizingMaskIntoConstraints()) << "left as it was";
    EXPECT_TRUE(other->constraints().empty());

    auto loose = ui::View::create();
    EXPECT_TRUE(AutoLayoutHelpers::constraintsSettingViewToSuperviewBounds(loose).empty());
    AutoLayoutHelpers::constrainToSuperviewbounds(loose);  // no superview: nothing
    EXPECT_TRUE(loose->constraints().empty());
}

TEST_F(CategoriesTest, AnAspectRatioHoldsThroughLayout) {
    auto container = ui::View::create({0, 0, 375, 400});
    window()->addSubview(container);
    auto poster = ui::View::create();
    poster->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(poster);
    // The ratio is width over height: a width of 320 gives 320 / (16 / 9) = 180.
    AutoLayoutHelpers::constrainAspectRatio(poster, 16.0 / 9.0);
    ASSERT_EQ(poster->constraints().size(), 1u) << "on the view itself";
    EXPECT_TRUE(container->constraints().empty());
    // Only the horizontal format carries a size. The vertical one below pins just the top, so the
    // height checked at the end can come only from the ratio.
    container->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("H:|-[poster(==320)]", {}, {},
                                                                                {{"poster", poster}}));
    container->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|-[poster]", {}, {}, {{"poster", poster}}));
    container->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(poster->frame().width(), 320);
    EXPECT_DOUBLE_EQ(poster->frame().height(), 180);
}

TEST_F(CategoriesTest, NibLoadingAnswersTheFirstObjectOfTheClass) {
    // The order of the two objects matters. A request for VLLabel has to pass over the plain label
    // in front of it, while a request for ui::Label stops at that first object.
    ui::Nib::registerNib("Pair", [](const std::shared_ptr<fnd::Object>&) {
        auto objects = std::make_shared<ui::NibObjects>();
        auto plain = ui::View::createFromNib<ui::Label>();
        plain->setText("plain");
        auto wrapping = ui::View::createFromNib<VLLabel>();
        wrapping->setText("wrapping");
        objects->addObject(plain);
        objects->addObject(wrapping);
        // A nib with several top-level objects hands them over in one NibObjects, cast to the view
        // pointer that the factory returns.
        return std::static_pointer_cast<ui::View>(objects);
    });
    EXPECT_EQ(NibLoading::loadInstanceFromNib<VLLabel>("Pair")->text(), "wrapping");
    EXPECT_EQ(NibLoading::loadInstanceFromNib<ui::Label>("Pair")->text(), "plain") << "subclasses count";
    // Here the nib exists but holds no object of the class; on the next line the nib itself is not
    // registered. Both give null, and the second check must stay ahead of registerNib().
    EXPECT_EQ(NibLoading::loadInstanceFromNib<VLErrorLabelCell>("Pair"), nullptr);
    EXPECT_EQ(NibLoading::loadInstanceFromNib<VLErrorLabelCell>(), nullptr) << "no such nib yet";
    VLErrorLabelCell::registerNib();
    EXPECT_TRUE(NibLoading::loadInstanceFromNib<VLErrorLabelCell>()) << "the nib named after the class";
    // Registered nibs outlive the test body, so they are cleared here to keep "Pair" and the
    // cell's nib out of later tests.
    ui::Nib::resetForTesting();
}

TEST_F(CategoriesTest, BordersInsideAndOutside) {
    auto tile = ui::View::create({20, 20, 100, 50});
    // Called without options, so the three checks below fix the defaults: width 2, corner radius 2
    // and white at 0.1 alpha.
    Borders::addBorder(*tile);
    EXPECT_EQ(tile->layer()->borderWidth(), 2);
    EXPECT_EQ(tile->layer()->cornerRadius(), 2);
    EXPECT_EQ(tile->layer()->borderColor(), gfx::Color::fromWhite(1.0, 0.1));

    const auto tint = gfx::Color::fromRGBA(0.1, 0.5, 0.9);
    // Width 1 and radius 4. The ring is a sublayer in the tile's own coordinates, so the tile's
    // origin of 20, 20 plays no part: the frame starts at -1, -1 and measures 100 + 2 by 50 + 2.
    auto ring = OuterBorder::setOuterBorder(*tile, 1, 4, tint);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->frame(), (gfx::Rect{-1, -1, 102, 52}));
    EXPECT_EQ(ring->borderWidth(), 1);
    EXPECT_EQ(ring->cornerRadius(), 4);
    EXPECT_EQ(ring->borderColor(), tint);
    EXPECT_EQ(ring->backgroundColor(), gfx::Color::clear());
    EXPECT_EQ(ring->superlayer().get(), tile->layer().get());
    // The border lies wholly outside the content: its inner edge is the view's bounds.
    gfx::Rect inner{ring->frame().minX() + 1, ring->frame().minY() + 1, ring->frame().width() - 2,
                    ring->frame().height() - 2};
    EXPECT_EQ(inner, tile->bounds());

    tile->setFrame({20, 20, 200, 80});
    // Resizing the tile is followed by an explicit update of the ring. No width is passed, yet the
    // outset of 1 on each side is kept: 200 by 80 becomes 202 by 82.
    OuterBorder::updateFrameForOuterLayer(*tile, *ring);
    EXPECT_EQ(ring->frame(), (gfx::Rect{-1, -1, 202, 82}));
}

TEST_F(CategoriesTest, ReuseIdentifiersAreTheClassNames) {
    EXPECT_EQ(UITableViewCellReuse::reuseIdentifier<VLCheckmarkTableCell>(), "VLCheckmarkTableCell");
    EXPECT_EQ(UICollectionViewCellReuse::reuseIdentifier<VLErrorLabelCell>(), "VLErrorLabelCell");
    // The namespace is dropped: the identifier is the bare class name, without "ui::".
    EXPECT_EQ(UITableViewHeaderFooterViewReuse::reuseIdentifier<ui::TableViewHeaderFooterView>(),
              "TableViewHeaderFooterView");
}

TEST(StringToBoolTest, OnlyTrueYesAndOneInAnyCase) {
    for (const char* yes : {"true", "TRUE", "True", "yes", "YeS", "1"})
        EXPECT_TRUE(StringExtension::toBool(yes)) << yes;
    // The whole string has to match. Surrounding spaces or a trailing newline are not trimmed, "y"
    // is not taken as short for "yes", and "11" is not read as a nonzero number. The quotes in the
    // failure message make stray whitespace visible.
    for (const char* no : {"", "false", "no", "0", "y", "on", " true", "true ", "yes\n", "11", "truE?"})
        EXPECT_FALSE(StringExtension::toBool(no)) << "'" << no << "'";
}

// A screen that waits for the back end with a spinner.
class WaitingScreen : public ui::ViewController, public ViewControllerActivityDelegate {
  public:
    std::shared_ptr<VLActivityDisplayable> activityIndicator() override { return spinner; }
    const std::shared_ptr<ui::View>& view() override { return ui::ViewController::view(); }
    // Public so that the test can check the animation directly and keep the spinner alive after
    // the screen is gone.
    std::shared_ptr<VLActivityIndicatorView> spinner = ui::View::create<VLActivityIndicatorView>();
};

TEST_F(CategoriesTest, TheActivityStateAppliesOnTheMainQueueInOrder) {
    auto screen = ui::ViewController::create<WaitingScreen>();
    screen->view();
    screen->setActivityVisible(true);
    EXPECT_FALSE(screen->isActivityVisible()) << "applied later, on the main queue";
    runUntilIdle();
    EXPECT_TRUE(screen->isActivityVisible());
    EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
    EXPECT_TRUE(screen->spinner->isAnimating());

    // The spinner is showing at this point. The three requests wait together and run in one go,
    // and the last one decides, so the screen ends up hidden and accepts touches again.
    screen->setActivityVisible(false);
    screen->setActivityVisible(true);
    screen->setActivityVisible(false);
    runUntilIdle();
    EXPECT_FALSE(screen->isActivityVisible());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(screen->spinner->isAnimating());

    // From another thread, too.
    std::thread worker([weak = std::weak_ptr<WaitingScreen>(screen)] {
        if (auto s = weak.lock()) s->setActivityVisible(true);
    });
    // Joining first guarantees that the worker's request is queued before the main queue is run;
    // otherwise the check below could come too early.
    worker.join();
    runUntilIdle();
    EXPECT_TRUE(screen->isActivityVisible());

    // A screen released before the queue runs: nothing happens.
    auto spinner = screen->spinner;
    // The hide request is queued while the screen is alive, then the last strong reference is
    // dropped before the queue runs. Had the request still been applied, the spinner, animating
    // since the worker's call, would have stopped.
    screen->setActivityVisible(false);
    screen.reset();
    runUntilIdle();
    EXPECT_TRUE(spinner->isAnimating()) << "untouched: its screen is gone";
}

}  // namespace

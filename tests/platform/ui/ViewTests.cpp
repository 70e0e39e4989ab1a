/*
 * Checks the geometry, hierarchy, tint, coordinate conversion, hit testing, creation, layout and
 * description of views. Most tests build a small tree, change one thing and compare the result
 * with numbers worked out by hand. Subclasses that log or count their hooks show order and
 * repetition, and they start from a known state because a test clears the log or compares running
 * totals. Layout is driven in two ways: directly through layoutIfNeeded(), or by drain(), which
 * runs the pending turn of the run loop for views in a window.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "foundation/Log.h"
#include "ui/Layer.h"
#include "ui/View.h"
#include "uitest/ViewTestSupport.h"

namespace {

using gfx::AffineTransform;
using gfx::Point;
using gfx::Rect;
using gfx::Size;
using ui::View;
using uitest::TestWindow;

class ViewTest : public uitest::ClockTest {};

// ---- Geometry ----

struct GeometryCase {
    // Labels the failure through SCOPED_TRACE, since all cases share the same expectations.
    const char* name;
    Rect bounds;
    Point center;
    AffineTransform transform;
    // The expected result: the upright box around the bounds after the transform is applied about
    // the center.
    Rect frame;
};

// Without a transform the origin is the center less half the size: 60 - 50 = 10 and 45 - 25 = 20.
// Scaling by 2 gives 200 x 100 about the same center: 60 - 100 = -40 and 45 - 50 = -5. A quarter
// turn swaps the sides to 50 x 100: 60 - 25 = 35 and 45 - 50 = -5.
TEST_F(ViewTest, FrameIsDerivedFromBoundsCenterAndTransform) {
    const double quarter = std::numbers::pi / 2;
    const GeometryCase cases[] = {
        {"identity", Rect(0, 0, 100, 50), {60, 45}, AffineTransform::identity(), Rect(10, 20, 100, 50)},
        {"bounds origin does not move the frame",
         Rect(30, 40, 100, 50),
         {60, 45},
         AffineTransform::identity(),
         Rect(10, 20, 100, 50)},
        {"scale about the center",
         Rect(0, 0, 100, 50),
         {60, 45},
         AffineTransform::makeScale(2, 2),
         Rect(-40, -5, 200, 100)},
        {"translation",
         Rect(0, 0, 100, 50),
         {60, 45},
         AffineTransform::makeTranslation(10, 5),
         Rect(20, 25, 100, 50)},
        {"quarter turn",
         Rect(0, 0, 100, 50),
         {60, 45},
         AffineTransform::makeRotation(quarter),
         Rect(35, -5, 50, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = View::create();
        v->setBounds(c.bounds);
        v->setCenter(c.center);
        v->setTransform(c.transform);
        Rect f = v->frame();
        // A tolerance is needed because the cosine of the rounded quarter turn is not exactly
        // zero.
        EXPECT_NEAR(f.origin.x, c.frame.origin.x, 1e-9);
        EXPECT_NEAR(f.origin.y, c.frame.origin.y, 1e-9);
        EXPECT_NEAR(f.size.width, c.frame.size.width, 1e-9);
        EXPECT_NEAR(f.size.height, c.frame.size.height, 1e-9);
        EXPECT_EQ(v->bounds(), c.bounds) << "the transform never changes the bounds";
    }
}

// The reverse of the derivation above: setFrame works back through the transform. At scale 2 a
// frame of 200 x 100 gives bounds of 100 x 50. With a translation of 10 the frame's middle is at x
// = 60, so the center is 60 - 10 = 50.
TEST_F(ViewTest, SettingTheFrameSetsCenterAndBounds) {
    struct Case {
        const char* name;
        AffineTransform transform;
        Rect frame;
        Size bounds;
        Point center;
    } cases[] = {
        {"identity", AffineTransform::identity(), Rect(10, 20, 100, 50), {100, 50}, {60, 45}},
        {"scaled view keeps its untransformed size",
         AffineTransform::makeScale(2, 2),
         Rect(0, 0, 200, 100),
         {100, 50},
         {100, 50}},
        {"translated view",
         AffineTransform::makeTranslation(10, 0),
         Rect(10, 0, 100, 50),
         {100, 50},
         {50, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = View::create(Rect(0, 0, 100, 50));
        // A bounds origin other than zero, so the test can tell whether setFrame resets it.
        v->setBounds(Rect(5, 5, 100, 50));
        v->setTransform(c.transform);
        v->setFrame(c.frame);
        EXPECT_EQ(v->bounds().size, c.bounds);
        EXPECT_EQ(v->bounds().origin, (Point{5, 5})) << "the bounds origin survives a new frame";
        EXPECT_EQ(v->center(), c.center);
        EXPECT_EQ(v->frame(), c.frame);
    }
}

TEST_F(ViewTest, WindowedPresentationCentresOverThePresenter) {
    // A 540 x 620 view with insets (20, 0, 0, 0) centred over a 1024 x 768 view.
    auto presenter = View::create(Rect(0, 0, 1024, 768));
    auto presented = View::create(Rect(0, 0, 540, 620));
    gfx::EdgeInsets insets{20, 0, 0, 0};
    // The center is in the coordinates of the presenter's superview. It serves as the middle of
    // the presenter itself because the presenter's frame starts at (0, 0).
    Point mid = presenter->center();
    Size size = presented->frame().size;
    Point offset = presented->transform().apply(Point{insets.left, insets.top});
    // x = 512 - 270 + 0 = 242 and y = 384 - 310 + 20 = 94. The top inset therefore moves the
    // center from 384 down to 404.
    Rect r(mid.x - size.width / 2 + offset.x, mid.y - size.height / 2 + offset.y, size.width, size.height);
    presented->setFrame(r.integral());
    EXPECT_EQ(presented->frame(), Rect(242, 94, 540, 620));
    EXPECT_EQ(presented->center(), (Point{512, 404}));
    EXPECT_EQ(presented->bounds(), Rect(0, 0, 540, 620));
}

// ---- Hierarchy ----

class RecordingView : public View {
  public:
    // Not owned. The hooks use it without a null test, so it has to be set before the view enters
    // a hierarchy; recording() does that right after creation.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // A null superview means that the view is being removed.
    void willMoveToSuperview(const std::shared_ptr<View>& s) override {
        log->push_back(name + ".willMoveToSuperview(" + (s ? "view" : "nil") + ")");
    }
    void didMoveToSuperview() override { log->push_back(name + ".didMoveToSuperview"); }
    void willMoveToWindow(const std::shared_ptr<View>& w) override {
        log->push_back(name + ".willMoveToWindow(" + (w ? "window" : "nil") + ")");
    }
    void didMoveToWindow() override { log->push_back(name + ".didMoveToWindow"); }
    void didAddSubview(const std::shared_ptr<View>&) override { log->push_back(name + ".didAddSubview"); }
    void willRemoveSubview(const std::shared_ptr<View>&) override {
        log->push_back(name + ".willRemoveSubview");
    }
};

// Keeps the address of log, so the vector must outlive the view.
std::shared_ptr<RecordingView> recording(std::vector<std::string>& log, std::string name) {
    auto v = View::create<RecordingView>();
    v->log = &log;
    v->name = std::move(name);
    return v;
}

TEST_F(ViewTest, SubviewOrderAndLayerOrderFollowEveryInsertion) {
    auto parent = View::create();
    auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
    auto standalone = ui::Layer::create();
    // Added before any subview, so it holds layer index 0. Inserting a subview at index 0 must
    // then place its layer above this one, which means that subview and layer indexes differ here.
    parent->layer()->addSublayer(standalone);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview(c, 0);              // c a b
    parent->insertSubviewAboveSubview(d, c);  // c d a b
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, d, a, b}));
    // From here on the moved views are already subviews, so these calls reorder the list and must
    // not create duplicates.
    parent->bringSubviewToFront(c);           // d a b c
    parent->sendSubviewToBack(b);             // b d a c
    parent->insertSubviewBelowSubview(c, d);  // b c d a
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, c, d, a}));
    parent->addSubview(b);  // re-adding brings to front: c d a b
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, d, a, b}));
    parent->exchangeSubviewAtIndex(0, 3);  // b d a c
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, d, a, c}));

    // The view layers keep the subview order; the standalone sublayer stays below them.
    EXPECT_EQ(parent->layer()->sublayers(), (std::vector<std::shared_ptr<ui::Layer>>{
                                                standalone, b->layer(), d->layer(), a->layer(), c->layer()}));
    EXPECT_EQ(a->layer()->superlayer(), parent->layer());

    // The view's layer leaves its superlayer together with the view.
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->layer()->superlayer(), nullptr);
    EXPECT_EQ(parent->subviews().size(), 3u);
}

TEST_F(ViewTest, MovingAViewBetweenSuperviewsAndWindowsCallsTheHooksInOrder) {
    // Declared before the views and so destroyed after them; hooks that run while the views are
    // torn down still find it.
    std::vector<std::string> log;
    auto window = View::create<TestWindow>();
    auto box = recording(log, "box");
    auto child = recording(log, "child");
    box->addSubview(child);
    log.clear();

    window->addSubview(box);
    // The will calls go down the tree before any view is told that it has moved, and the superview
    // pair encloses the window calls. child stays in box, so it gets window calls only. The window
    // is not a recording view, so it adds no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"box.willMoveToSuperview(view)", "box.willMoveToWindow(window)",
                                             "child.willMoveToWindow(window)", "box.didMoveToWindow",
                                             "child.didMoveToWindow", "box.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), window);
    // A window counts as its own window.
    EXPECT_EQ(window->window(), window);

    log.clear();
    child->removeFromSuperview();
    // The old superview hears first, while the child is still its subview. box itself stays in the
    // window and gets no window call.
    EXPECT_EQ(log, (std::vector<std::string>{"box.willRemoveSubview", "child.willMoveToSuperview(nil)",
                                             "child.willMoveToWindow(nil)", "child.didMoveToWindow",
                                             "child.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), nullptr);

    log.clear();
    auto other = recording(log, "other");
    other->addSubview(child);  // no window before or after: no window hooks
    EXPECT_EQ(log, (std::vector<std::string>{"child.willMoveToSuperview(view)", "child.didMoveToSuperview",
                                             "other.didAddSubview"}));
}

TEST_F(ViewTest, AddingAnAncestorOrItselfIsRefused) {
    fnd::LogCapture capture;
    auto outer = View::create(), inner = View::create();
    outer->addSubview(inner);
    // Would make outer and inner ancestors of each other, and a walk up the superviews would not
    // end. Each of the two refused calls leaves the tree as it was and logs one error.
    inner->addSubview(outer);
    inner->addSubview(inner);
    EXPECT_EQ(outer->superview(), nullptr);
    EXPECT_TRUE(inner->subviews().empty());
    EXPECT_EQ(capture.count(fnd::LogLevel::Error), 2u);
}

TEST_F(ViewTest, ViewWithTagSearchesItselfThenItsSubtreeDepthFirst) {
    auto root = View::create();
    auto a = View::create(), a1 = View::create(), b = View::create();
    root->setTag(1);
    a->setTag(2);
    a1->setTag(3);
    b->setTag(3);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(1), root);
    // a1 and b both carry tag 3. The whole subtree of a is searched before b, so a1 is found
    // although b is nearer to the root.
    EXPECT_EQ(root->viewWithTag(3), a1);
    EXPECT_EQ(b->viewWithTag(3), b);
    EXPECT_EQ(root->viewWithTag(9), nullptr);
    EXPECT_EQ(a1->viewWithTag(2), nullptr) << "ancestors are not searched";
}

// ---- Tint ----

class TintCountingView : public View {
  public:
    int changes = 0;
    void tintColorDidChange() override { ++changes; }
};

// The hook follows the effective tint and not the act of joining a superview: inheriting shows the
// default tint before and after it is added, so its count is still 0 until root turns green.
TEST_F(ViewTest, TintIsInheritedAndChangesReachOnlyInheritingDescendants) {
    auto root = View::create();
    auto inheriting = View::create<TintCountingView>();
    auto own = View::create<TintCountingView>();
    auto grandchild = View::create<TintCountingView>();
    // Set before own has a superview, and this alone brings its count to 1; joining root adds
    // nothing.
    own->setTintColor(gfx::Color::red());
    root->addSubview(inheriting);
    root->addSubview(own);
    own->addSubview(grandchild);
    EXPECT_EQ(inheriting->tintColor(), View::defaultTintColor());
    EXPECT_EQ(grandchild->tintColor(), gfx::Color::red());
    EXPECT_EQ(grandchild->changes, 1) << "moved under a red tint";

    EXPECT_EQ(own->changes, 1) << "its own tint was set";
    root->setTintColor(gfx::Color::green());
    EXPECT_EQ(inheriting->tintColor(), gfx::Color::green());
    EXPECT_EQ(inheriting->changes, 1);
    EXPECT_EQ(own->changes, 1) << "a view with its own tint ignores its ancestors'";
    // grandchild takes its tint from own, which is nearer than root, so it stays red and its count
    // does not move.
    EXPECT_EQ(grandchild->changes, 1);

    root->setTintColor(gfx::Color::green());
    EXPECT_EQ(inheriting->changes, 1) << "the same tint again changes nothing";
}

// ---- Coordinates and hit testing ----

TEST_F(ViewTest, ConvertsPointsAndRectsThroughBoundsOriginsAndTransforms) {
    auto window = View::create<TestWindow>(Rect(0, 0, 320, 480));
    auto scroller = View::create(Rect(0, 100, 320, 200));
    // Moves the content and not the view: the scroller's frame stays at y = 100.
    scroller->setBounds(Rect(0, 50, 320, 200));  // scrolled down by 50
    auto cell = View::create(Rect(10, 60, 100, 40));
    auto zoomed = View::create(Rect(200, 300, 50, 50));
    // Scales about the center (225, 325), so the frame grows to 100 x 100.
    zoomed->setTransform(AffineTransform::makeScale(2, 2));
    window->addSubview(scroller);
    scroller->addSubview(cell);
    window->addSubview(zoomed);

    // A null view stands for the window. y = 60 in the scroller's content, less the bounds origin
    // 50, plus the scroller's own 100, gives 110.
    EXPECT_EQ(cell->convertPointToView({0, 0}, nullptr), (Point{10, 110}));
    EXPECT_EQ(cell->convertPointToView({0, 0}, window), (Point{10, 110}));
    EXPECT_EQ(window->convertPointToView({10, 110}, cell), (Point{0, 0}));
    EXPECT_EQ(cell->convertPointFromView({10, 110}, nullptr), (Point{0, 0}));
    // The zoomed view's (0, 0) is its frame's top-left: (175, 275) after doubling about the center.
    EXPECT_EQ(zoomed->convertPointToView({0, 0}, nullptr), (Point{175, 275}));
    // Goes up to the window and down into the zoomed view: (10 - 175) / 2 = -82.5 and (110 - 275)
    // / 2 = -82.5.
    EXPECT_EQ(cell->convertPointToView({0, 0}, zoomed), (Point{-82.5, -82.5}));
    EXPECT_EQ(cell->convertRectToView(cell->bounds(), window), Rect(10, 110, 100, 40));
    EXPECT_EQ(zoomed->convertRectToView(zoomed->bounds(), window), zoomed->frame());
    // Sizes are scaled as well as origins, so 10 x 10 inside the zoomed view covers 20 x 20 in the
    // window.
    EXPECT_EQ(window->convertRectFromView(Rect(0, 0, 10, 10), zoomed), Rect(175, 275, 20, 20));

    // Outside a window, the root stands in for it.
    auto lone = View::create(Rect(5, 5, 50, 50));
    auto inner = View::create(Rect(10, 10, 10, 10));
    lone->addSubview(inner);
    // The result is in the coordinates of lone, so lone's own position of (5, 5) is not added.
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{10, 10}));
}

class WideTouchView : public View {
  public:
    bool pointInside(Point p, const ui::Event*) const override {
        // Negative insets enlarge the rectangle: bounds of 10 x 10 accept points from -20 up to 30
        // on both axes.
        return bounds().insetBy(-20, -20).contains(p);
    }
};

// Views added later are tried first, and a skipped view takes its whole subtree with it: at (65,
// 65) the touch goes to back when front is not interactive, though nested lies there. At (320,
// 320) outside would match, but root's bounds end at 300.
TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndNoninteractiveSubtrees) {
    auto root = View::create(Rect(0, 0, 300, 300));
    auto back = View::create(Rect(0, 0, 100, 100));
    auto front = View::create(Rect(50, 50, 100, 100));
    auto nested = View::create(Rect(10, 10, 20, 20));
    auto outside = View::create(Rect(250, 250, 100, 100));  // sticks out of root
    auto wide = View::create<WideTouchView>(Rect(200, 0, 10, 10));
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(nested);
    root->addSubview(outside);
    root->addSubview(wide);

    struct Case {
        const char* name;
        // Runs just before the hit test and may change front, which all cases share.
        std::function<void()> setup;
        Point point;
        std::shared_ptr<View> expected;
    } cases[] = {
        {"topmost sibling wins", [] {}, {55, 55}, front},
        {"deepest view", [] {}, {65, 65}, nested},
        {"only the back view there", [] {}, {10, 10}, back},
        {"a hidden view passes touches on", [&] { front->setHidden(true); }, {60, 60}, back},
        {"nearly transparent", [&] { front->setAlpha(0.009); }, {60, 60}, back},
        {"alpha at the limit still counts", [&] { front->setAlpha(0.01); }, {55, 55}, front},
        {"not interactive", [&] { front->setUserInteractionEnabled(false); }, {65, 65}, back},
        {"parts outside the superview's bounds are not hit", [] {}, {320, 320}, nullptr},
        {"inside both", [] {}, {260, 260}, outside},
        {"pointInside may widen the target", [] {}, {195, 25}, wide},
        {"the root itself", [] {}, {150, 10}, root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts front back to its normal state, or one case's change would carry over into the
        // next.
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        c.setup();
        EXPECT_EQ(root->hitTest(c.point), c.expected);
    }
}

// ---- Creation paths ----

class SetupCountingView : public View {
  public:
    int setups = 0;
    bool awoke = false;
    // Runs on the code path, while initWithCoder runs on the nib path. Both end in setup(), so a
    // view configures itself the same way however it is made.
    void initWithFrame(const Rect& frame) override {
        View::initWithFrame(frame);
        setup();
    }
    void initWithCoder() override {
        View::initWithCoder();
        setup();
    }
    void awakeFromNib() override {
        View::awakeFromNib();
        awoke = true;
    }

  private:
    void setup() {
        ++setups;
        setClipsToBounds(true);
        setBackgroundColor(gfx::Color::black());
    }
};

TEST_F(ViewTest, CodeAndNibCreationRunTheSameSetupOnce) {
    auto fromCode = View::create<SetupCountingView>(Rect(1, 2, 3, 4));
    // If one base initializer called the other through the virtual method, setup() would run twice
    // and this would be 2.
    EXPECT_EQ(fromCode->setups, 1);
    EXPECT_EQ(fromCode->frame(), Rect(1, 2, 3, 4));
    EXPECT_FALSE(fromCode->isLoadedFromNib());

    auto fromNib = View::createFromNib<SetupCountingView>();
    EXPECT_EQ(fromNib->setups, 1);
    EXPECT_TRUE(fromNib->isLoadedFromNib());
    EXPECT_FALSE(fromNib->awoke) << "the nib loader wakes it after connecting outlets";
    // The test plays the part of the nib loader here, since createFromNib() stops before this
    // step.
    fromNib->awakeFromNib();
    EXPECT_TRUE(fromNib->awoke);
    EXPECT_TRUE(fromNib->clipsToBounds());
    EXPECT_EQ(fromNib->backgroundColor(), gfx::Color::black());
}

// ---- Layout basics ----

TEST_F(ViewTest, AutoresizingMasksFollowTheSuperviewsSize) {
    // The parent grows by 120 x 60 below. fill takes it all: 180 + 120 = 300 and 80 + 60 = 140.
    // pinnedRight moves by the full 120, from 150 to 270. shared adds 40 to its margin and 80 to
    // its width, giving 90 and 180.
    auto parent = View::create(Rect(0, 0, 200, 100));
    auto fill = View::create(Rect(10, 10, 180, 80));
    fill->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    auto pinnedRight = View::create(Rect(150, 0, 40, 20));
    pinnedRight->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin);
    auto shared = View::create(Rect(50, 0, 100, 20));  // margin 50 and width 100 share the growth 1:2
    shared->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin |
                                ui::AutoresizingMask::FlexibleWidth);
    auto fixed = View::create(Rect(5, 5, 10, 10));
    for (auto v : {fill, pinnedRight, shared, fixed}) parent->addSubview(v);

    parent->setFrame(Rect(0, 0, 320, 160));
    EXPECT_EQ(fill->frame(), Rect(10, 10, 300, 140));
    EXPECT_EQ(pinnedRight->frame(), Rect(270, 0, 40, 20));
    EXPECT_EQ(shared->frame(), Rect(90, 0, 180, 20));
    EXPECT_EQ(fixed->frame(), Rect(5, 5, 10, 10));

    // With this off, a new size of the parent leaves the subviews' frames alone.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 100, 100));
    EXPECT_EQ(fill->frame(), Rect(10, 10, 300, 140));
}

// Counts layout passes. A pass on root also covers child, and layoutIfNeeded() does nothing when
// no layout is pending.
TEST_F(ViewTest, LayoutRunsOncePerRequestAndSameValuesDoNotRequestIt) {
    auto root = View::create<uitest::CountingView>(Rect(0, 0, 100, 100));
    auto child = View::create<uitest::CountingView>(Rect(0, 0, 10, 10));
    root->addSubview(child);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);

    // The four calls below set values that already hold. Were they to request layout, code that
    // sets a frame during layout could keep asking for another pass.
    child->setFrame(Rect(0, 0, 10, 10));
    child->setCenter(child->center());
    child->setHidden(false);
    root->setBounds(root->bounds());
    EXPECT_FALSE(child->needsLayout());
    EXPECT_FALSE(root->needsLayout());

    child->setFrame(Rect(0, 0, 20, 10));  // a new size lays the view out again
    EXPECT_TRUE(child->needsLayout());
    // A second request on top of the pending one; together they cost a single pass.
    child->setNeedsLayout();
    child->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    // A child's new size does not request a layout of its superview.
    EXPECT_EQ(root->layouts, 1);
}

TEST_F(ViewTest, WindowsLayOutOnTheNextTurnOfTheRunLoop) {
    auto window = View::create<TestWindow>(Rect(0, 0, 100, 100));
    auto child = View::create<uitest::CountingView>(Rect(0, 0, 10, 10));
    window->addSubview(child);
    // The first turn lays out the newly added child, which gives a known count of 1 to start from.
    drain();
    EXPECT_EQ(child->layouts, 1);
    // Two requests before the next turn are merged into one pass, so the count goes from 1 to 2
    // and not to 3.
    child->setNeedsLayout();
    child->setNeedsLayout();
    EXPECT_EQ(child->layouts, 1) << "nothing runs inline";
    drain();
    EXPECT_EQ(child->layouts, 2);

    auto lone = View::create<uitest::CountingView>(Rect(0, 0, 10, 10));
    lone->setNeedsLayout();
    drain();
    EXPECT_EQ(lone->layouts, 0) << "views outside a window are laid out when asked";
}

TEST_F(ViewTest, SizeToFitTakesSizeThatFits) {
    class Fitting : public View {
      public:
        // Ignores the proposed size, so the result can come only from this method.
        Size sizeThatFits(Size) const override { return {42, 17}; }
    };
    auto v = View::create<Fitting>(Rect(3, 4, 1, 1));
    // Changes the size and keeps the origin at (3, 4).
    v->sizeToFit();
    EXPECT_EQ(v->frame(), Rect(3, 4, 42, 17));
    auto plain = View::create(Rect(3, 4, 5, 6));
    // Without an override the size that fits is the current one, so nothing changes.
    plain->sizeToFit();
    EXPECT_EQ(plain->frame(), Rect(3, 4, 5, 6));
}

// ---- Description ----

TEST_F(ViewTest, DescribesItsSubtreeWithIdentifiersTextsAndState) {
    class Toggle : public View {
      public:
        std::string className() const override { return "Toggle"; }
        // Extra state is added at the end of the view's line, after the built-in hidden mark.
        std::string descriptionState() const override { return "selected"; }
    };
    auto root = View::create(Rect(0, 0, 320, 480));
    root->setAccessibilityIdentifier("root");
    auto title = View::create<uitest::SizedView>(Rect(10, 20, 100, 20.5));
    // The quotes check escaping: they come out with backslashes, so the text field stays readable
    // as one quoted string.
    title->setText("Hello \"world\"");
    title->setAlpha(0.5);
    auto toggle = View::create<Toggle>(Rect(0, 0, 44, 44));
    toggle->setHidden(true);
    toggle->setAccessibilityLabel("Play");
    root->addSubview(title);
    title->addSubview(toggle);
    // One line is printed for each view, indented further at each level. Fields such as alpha,
    // hidden and the label appear only where they were set here, and whole numbers are printed
    // without decimals.
    EXPECT_EQ(root->recursiveDescription(),
              "View id=\"root\" frame={{0, 0}, {320, 480}}\n"
              "| SizedView frame={{10, 20}, {100, 20.5}} text=\"Hello \\\"world\\\"\" alpha=0.5\n"
              "   | Toggle frame={{0, 0}, {44, 44}} label=\"Play\" hidden selected\n");
}

}  // namespace

/*
 * Checks constraint-based layout end to end on small view trees. A typical test creates a root
 * view with a fixed frame, adds children, installs constraints built from visual format strings or
 * from item and attribute pairs, runs a layout pass and compares frames with values worked out by
 * hand. Frames are read only after that pass, because changing a constraint does not move a view
 * at once. Refusals and conflicts are observed through a log capture, which has to exist before
 * the call that is expected to log. The later tests measure fitting sizes without a layout pass
 * and check the text of constraint descriptions.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"
#include "uitest/ViewTestSupport.h"

namespace {

using gfx::Rect;
using gfx::Size;
using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutConstraintAxis;
using ui::LayoutRelation;
using ui::View;
using uitest::constrainedView;
using uitest::label;

class ConstraintTest : public uitest::ClockTest {
  protected:
    // Builds constraints from a format string but does not install them, so the caller has to add
    // them to a view or activate them. An empty result means the format was refused.
    static ui::LayoutConstraints vfl(const std::string& format, const ui::VisualFormatViews& views,
                                     const ui::VisualFormatMetrics& metrics = {}) {
        return LayoutConstraint::constraintsWithVisualFormat(format, ui::LayoutFormatOptions::None, metrics,
                                                             views);
    }
    // Reads as a linear relation: a.aa r m * b.ba + c. The result is null when the attribute pair
    // is not allowed, so only the test of invalid pairs may feed it such input.
    static ui::LayoutConstraintPtr make(const std::shared_ptr<ui::LayoutItem>& a, LayoutAttribute aa,
                                        LayoutRelation r, const std::shared_ptr<ui::LayoutItem>& b,
                                        LayoutAttribute ba, double m = 1, double c = 0) {
        return LayoutConstraint::constraintWithItem(a, aa, r, b, ba, m, c);
    }
    // Fixes one dimension to a number: with no second item and NotAnAttribute, the constant alone
    // is the right-hand side.
    static ui::LayoutConstraintPtr size(const std::shared_ptr<ui::LayoutItem>& a, LayoutAttribute aa,
                                        double c, double priority = ui::LayoutPriorities::required) {
        auto constraint = LayoutConstraint::constraintWithItem(a, aa, LayoutRelation::Equal, nullptr,
                                                               LayoutAttribute::NotAnAttribute, 1, c);
        // Set before the constraint is handed out, so it already has its final priority when
        // activated. The pointer is used unchecked, which means the item and attribute must be
        // ones the factory accepts.
        constraint->setPriority(priority);
        return constraint;
    }
};

TEST_F(ConstraintTest, PinsToTheEdgesAndFollowsTheSuperview) {
    auto root = View::create(Rect(0, 0, 320, 480));
    auto v = constrainedView();
    root->addSubview(v);
    // The constraints can be added to the root directly because it is the superview that both '|'
    // edges refer to.
    root->addConstraints(vfl("H:|[v]|", {{"v", v}}));
    root->addConstraints(vfl("V:|[v]|", {{"v", v}}));
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 0, 320, 480));

    // No constraint is touched here: the new root frame alone must make the next pass solve again
    // and turn the child from 320x480 to 480x320.
    root->setFrame(Rect(0, 0, 480, 320));
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 0, 480, 320));
}

TEST_F(ConstraintTest, VisualFormatsBuildTheExpectedFrames) {
    struct Case {
        const char* name;
        // The formats of a case are installed one after another in this order and solved together
        // in a single pass.
        std::vector<std::string> formats;
        // Expected frames inside a 200x100 root. With standard spacing 8, "|-[a(==b)]-[b]-|"
        // leaves 200 - 3 * 8 = 176 for two equal widths, so each is 88 and b starts at 8 + 88 + 8
        // = 104. In the last case a starts at m = 12, and its optional width of 10 is held up to
        // 60 by the required minimum w.
        Rect a, b;
    } cases[] = {
        {"margins and standard spacing",
         {"|-(25)-[a]-(25)-|", "V:|-[a]-|", "|[b(10)]", "V:|[b(10)]"},
         Rect(25, 8, 150, 84),
         Rect(0, 0, 10, 10)},
        {"a chain with flush and fixed gaps",
         {"|[a(40)][b]-(10)-|", "V:|[a]|", "V:|[b]|"},
         Rect(0, 0, 40, 100),
         Rect(40, 0, 150, 100)},
        {"stacked, the last one to the bottom",
         {"V:[a(30)][b(20)]|", "|[a]|", "|[b]|"},
         Rect(0, 50, 200, 30),
         Rect(0, 80, 200, 20)},
        {"leading edge only with standard spacing",
         {"V:|-[a(10)]", "|-[a(==b)]-[b]-|", "V:|[b(5)]"},
         Rect(8, 8, 88, 10),
         Rect(104, 0, 88, 5)},
        {"metrics and inequalities",
         {"|-m-[a(>=w,<=300)]-(>=0)-|", "[a(10@250)]", "V:|[a(h@750)]", "|[b(w@500)]", "V:|[b(99)]"},
         Rect(12, 0, 60, 44),
         Rect(0, 0, 60, 99)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case keeps the constraints of one case from reaching the next.
        auto root = View::create(Rect(0, 0, 200, 100));
        auto a = constrainedView(), b = constrainedView();
        root->addSubview(a);
        root->addSubview(b);
        for (const auto& format : c.formats) {
            // One capture per format, so that a logged error is reported against the string that
            // caused it.
            fnd::LogCapture capture;
            // Each format gets the same three metrics; only the last case refers to them by name.
            auto built = vfl(format, {{"a", a}, {"b", b}}, {{"m", 12}, {"w", 60}, {"h", 44}});
            EXPECT_FALSE(built.empty()) << format;
            EXPECT_EQ(capture.count(fnd::LogLevel::Error), 0u) << format;
            LayoutConstraint::activateConstraints(built);
        }
        root->layoutIfNeeded();
        EXPECT_EQ(a->frame(), c.a);
        EXPECT_EQ(b->frame(), c.b);
    }
}

TEST_F(ConstraintTest, UnsupportedVisualFormatsAreRefusedLoudly) {
    auto root = View::create(Rect(0, 0, 100, 100));
    auto v = constrainedView();
    // Deliberately left out of the root, so a format with '|' around it has no superview to pin to
    // even though its syntax is fine.
    auto orphan = constrainedView();
    root->addSubview(v);
    const char* formats[] = {
        "",          "H:[v",  "[unknown]",  "|-(abc)-[v]", "V:|[v]|extra",
        "H:|-[v]-",  "X:[v]", "|-(==)-[v]", "[v(>=)]",     "[v]-(8@)-|",
        "|[orphan]",  // '|' without a superview
    };
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        fnd::LogCapture capture;
        // A refusal covers the whole string. "V:|[v]|extra" starts with a valid part, yet no
        // constraints may come back for it.
        EXPECT_TRUE(vfl(format, {{"v", v}, {"orphan", orphan}}).empty());
        EXPECT_GE(capture.count(fnd::LogLevel::Error), 1u);
        EXPECT_TRUE(capture.contains("Unable to parse constraint format"));
    }
}

TEST_F(ConstraintTest, AlignmentOptionsTieNeighboursOnTheCrossAxis) {
    auto root = View::create(Rect(0, 0, 200, 100));
    auto a = constrainedView(), b = constrainedView();
    root->addSubview(a);
    root->addSubview(b);
    auto built = LayoutConstraint::constraintsWithVisualFormat(
        "|[a(50)][b(50)]", ui::LayoutFormatOptions::AlignAllTop, {}, {{"a", a}, {"b", b}});
    // Four constraints come from the format itself (a's leading edge, a's width, the flush gap,
    // b's width) and the fifth ties the two top edges together.
    EXPECT_EQ(built.size(), 5u);
    LayoutConstraint::activateConstraints(built);
    // Only a is given a vertical position. The y of 30 expected for b can reach it only through
    // the top alignment.
    LayoutConstraint::activateConstraints(vfl("V:|-(30)-[a(10)]", {{"a", a}}));
    LayoutConstraint::activateConstraints({size(b, LayoutAttribute::Height, 20)});
    root->layoutIfNeeded();
    EXPECT_EQ(b->frame(), Rect(50, 30, 50, 20));

    fnd::LogCapture capture;
    // A horizontal format can align its views only on the vertical axis, so asking for a common
    // leading edge contradicts the chain and nothing is built.
    EXPECT_TRUE(LayoutConstraint::constraintsWithVisualFormat(
                    "|[a][b]", ui::LayoutFormatOptions::AlignAllLeading, {}, {{"a", a}, {"b", b}})
                    .empty());
}

TEST_F(ConstraintTest, AspectRatioAndCentering) {
    auto root = View::create(Rect(0, 0, 300, 300));
    auto v = constrainedView();
    root->addSubview(v);
    // The height refers to the view's own width: 0.5 * 200 = 100. The centre is at (150, 150 +
    // 10), which puts the origin at 150 - 100 = 50 and 160 - 50 = 110.
    LayoutConstraint::activateConstraints({
        size(v, LayoutAttribute::Width, 200),
        make(v, LayoutAttribute::Height, LayoutRelation::Equal, v, LayoutAttribute::Width, 0.5),
        make(v, LayoutAttribute::CenterX, LayoutRelation::Equal, root, LayoutAttribute::CenterX),
        make(v, LayoutAttribute::CenterY, LayoutRelation::Equal, root, LayoutAttribute::CenterY, 1, 10),
    });
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(50, 110, 200, 100));
}

TEST_F(ConstraintTest, HigherPrioritiesWinAndInequalitiesHold) {
    auto root = View::create(Rect(0, 0, 300, 100));
    auto v = constrainedView();
    root->addSubview(v);
    auto strong = size(v, LayoutAttribute::Width, 120, 750);
    auto weak = size(v, LayoutAttribute::Width, 80, 250);
    auto weak2 = size(v, LayoutAttribute::Width, 60, 250);
    // Required by default and relative to the root: at most 0.3 * 300 = 90. It rules out the 120
    // that the constraint with priority 750 asks for, and the solver gets as close as it can.
    auto atMost =
        make(v, LayoutAttribute::Width, LayoutRelation::LessThanOrEqual, root, LayoutAttribute::Width, 0.3);
    LayoutConstraint::activateConstraints({strong, weak, weak2, atMost});
    LayoutConstraint::activateConstraints(vfl("|[v]", {{"v", v}}));
    LayoutConstraint::activateConstraints(vfl("V:|[v(10)]", {{"v", v}}));
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame().size.width, 90) << "the required inequality caps the strong wish";

    atMost->setActive(false);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame().size.width, 120) << "one strong beats two weak";

    // Now the wish for 120 ranks below the two at 250. Any width from 60 to 80 misses those two by
    // 20 in total, so the outcome is a tie and the test accepts the whole range.
    strong->setPriority(100);
    root->layoutIfNeeded();
    double w = v->frame().size.width;
    EXPECT_TRUE(w >= 60 && w <= 80) << w;
}

TEST_F(ConstraintTest, IntrinsicSizesEnterAsHuggingAndCompression) {
    auto root = View::create(Rect(0, 0, 300, 40));
    // The labels carry their own content size, so the formats below can leave out widths and
    // heights.
    auto a = label(60, 20), b = label(80, 20);
    root->addSubview(a);
    root->addSubview(b);
    LayoutConstraint::activateConstraints(vfl("|[a][b]|", {{"a", a}, {"b", b}}));
    LayoutConstraint::activateConstraints(vfl("V:|[a]", {{"a", a}}));
    LayoutConstraint::activateConstraints(vfl("V:|[b]", {{"b", b}}));
    // One point above the default of 250 is enough to decide which label stretches. Both edges are
    // pinned and the root is 300 wide, so a keeps 60 and b takes the other 240.
    a->setContentHuggingPriority(251, LayoutConstraintAxis::Horizontal);
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(0, 0, 60, 20)) << "the tighter hugger keeps its width";
    EXPECT_EQ(b->frame(), Rect(60, 0, 240, 20)) << "the looser one stretches";

    // Too narrow: the lower compression resistance gives way.
    root->setFrame(Rect(0, 0, 100, 40));
    // The labels want 60 + 80 = 140 but only 100 is there. One point below the default of 750
    // makes b the one to shrink, to 100 - 60 = 40.
    b->setContentCompressionResistancePriority(749, LayoutConstraintAxis::Horizontal);
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame().size.width, 60);
    EXPECT_EQ(b->frame().size.width, 40);

    // A new intrinsic size takes effect at the next layout pass.
    a->setIntrinsicSize({30, 25});
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(0, 0, 30, 25));
    // The narrower label frees space: 100 - 30 = 70, still less than the 80 that b would like.
    EXPECT_EQ(b->frame().size.width, 70);
}

TEST_F(ConstraintTest, AnUnsatisfiableRequiredConstraintIsLoggedAndBroken) {
    auto root = View::create(Rect(0, 0, 300, 100));
    auto v = constrainedView();
    root->addSubview(v);
    auto base = vfl("|[v(100)]", {{"v", v}});
    LayoutConstraint::activateConstraints(base);
    LayoutConstraint::activateConstraints(vfl("V:|[v(10)]", {{"v", v}}));
    // Required like the width of 100 already in place, so both cannot hold. The one installed
    // first survives and this one is broken.
    auto conflicting = size(v, LayoutAttribute::Width, 200);
    // The identifier makes the constraint recognisable in the log, where the test looks for it.
    conflicting->setIdentifier("too-wide");
    conflicting->setActive(true);
    fnd::LogCapture capture;
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 0, 100, 10));
    EXPECT_TRUE(capture.contains("too-wide"));
    EXPECT_TRUE(capture.contains("Unable to simultaneously satisfy constraints"));

    // Logged once, not at every pass.
    capture.clear();
    // Marks the layout dirty, since otherwise the pass could be skipped and the missing log
    // message would prove nothing.
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(capture.count(fnd::LogLevel::Error), 0u);

    // Once the other side goes, the constraint holds again after a change.
    LayoutConstraint::deactivateConstraints(base);
    // The removed formats also held the leading pin, so it has to be put back, this time without a
    // width.
    LayoutConstraint::activateConstraints(vfl("|[v]", {{"v", v}}));
    // A new constant is the change that brings the broken constraint back into play. With the
    // width of 100 gone, 150 can be met.
    conflicting->setConstant(150);
    conflicting->setActive(true);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame().size.width, 150);
}

TEST_F(ConstraintTest, ForgettingToTurnOffTheMaskIsLoggedNotFatal) {
    auto root = View::create(Rect(0, 0, 300, 100));
    auto v = View::create(Rect(10, 10, 50, 50));  // still translates its mask
    root->addSubview(v);
    fnd::LogCapture capture;
    // The view's own frame already fixes it at x 10 with width 50, while this format demands 0 to
    // 300. The frame wins and the conflict is logged.
    LayoutConstraint::activateConstraints(vfl("|[v]|", {{"v", v}}));
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(10, 10, 50, 50));
    EXPECT_GE(capture.count(fnd::LogLevel::Error), 1u);
}

TEST_F(ConstraintTest, ConstraintsCanReferToViewsThatTranslateTheirMasks) {
    auto root = View::create(Rect(0, 0, 300, 100));
    auto fixed = View::create(Rect(10, 10, 100, 30));
    // With flexible width alone, the whole change in the superview's width goes into this view
    // while its left margin stays.
    fixed->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    auto follower = constrainedView();
    root->addSubview(fixed);
    root->addSubview(follower);
    // The follower sits 5 to the right of the fixed view and directly below it: x = 10 + 100 + 5 =
    // 115 and y = 10 + 30 = 40.
    LayoutConstraint::activateConstraints({
        make(follower, LayoutAttribute::Leading, LayoutRelation::Equal, fixed, LayoutAttribute::Trailing, 1,
             5),
        make(follower, LayoutAttribute::Top, LayoutRelation::Equal, fixed, LayoutAttribute::Bottom),
        size(follower, LayoutAttribute::Width, 20),
        size(follower, LayoutAttribute::Height, 20),
    });
    root->layoutIfNeeded();
    EXPECT_EQ(follower->frame(), Rect(115, 40, 20, 20));

    // A frame set by hand counts as new input for the solver: the follower moves to 50 + 5 = 55
    // and y 10.
    fixed->setFrame(Rect(0, 0, 50, 10));
    root->layoutIfNeeded();
    EXPECT_EQ(follower->frame(), Rect(55, 10, 20, 20));

    root->setFrame(Rect(0, 0, 400, 100));  // the mask widens the fixed view by 100
    root->layoutIfNeeded();
    EXPECT_EQ(fixed->frame(), Rect(0, 0, 150, 10));
    EXPECT_EQ(follower->frame(), Rect(155, 10, 20, 20));
}

TEST_F(ConstraintTest, NestedViewsAndAlignmentInsets) {
    class Inset : public View {
      public:
        // Top, left, bottom, right. Constraints act on the alignment rect and the frame is larger
        // by these amounts: x = 10 - 4 = 6, y = 0 - 2 = -2, width = 140 + 4 + 8 = 152, height =
        // 140 + 2 + 6 = 148.
        gfx::EdgeInsets insets{2, 4, 6, 8};
        gfx::EdgeInsets alignmentRectInsets() const override { return insets; }
    };
    auto root = View::create(Rect(0, 0, 200, 200));
    auto box = constrainedView();
    auto inner = View::create<Inset>();
    // This view does not come from the constrainedView helper, so its mask translation has to be
    // switched off by hand. Otherwise its initial frame would compete with the constraints.
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(box);
    box->addSubview(inner);
    LayoutConstraint::activateConstraints(vfl("|-(20)-[box]-(20)-|", {{"box", box}}));
    LayoutConstraint::activateConstraints(vfl("V:|-(30)-[box]-(30)-|", {{"box", box}}));
    LayoutConstraint::activateConstraints(vfl("|-(10)-[inner]-(10)-|", {{"inner", inner}}));
    LayoutConstraint::activateConstraints(vfl("V:|[inner]|", {{"inner", inner}}));
    // A constraint across levels: the inner view's alignment top against the root.
    root->layoutIfNeeded();
    EXPECT_EQ(box->frame(), Rect(20, 30, 160, 140));
    // Alignment rect (10, 0, 140, 140) in the box; the frame reaches past it by the insets.
    EXPECT_EQ(inner->frame(), Rect(6, -2, 152, 148));
    EXPECT_EQ(inner->alignmentRectForFrame(inner->frame()), Rect(10, 0, 140, 140));
    // The two conversions must be exact inverses of each other.
    EXPECT_EQ(inner->frameForAlignmentRect(Rect(10, 0, 140, 140)), inner->frame());

    inner->insets = {};
    // The insets are a plain field and nothing notices the assignment, so the view has to be
    // marked before the engine asks for them again.
    inner->setNeedsUpdateConstraints();
    root->layoutIfNeeded();
    EXPECT_EQ(inner->frame(), Rect(10, 0, 140, 140));
}

TEST_F(ConstraintTest, LayoutGuidesActAsItems) {
    auto root = View::create(Rect(0, 0, 320, 480));
    auto top = ui::LayoutGuide::create(ui::LayoutGuide::Kind::Top, 64);
    auto bottom = ui::LayoutGuide::create(ui::LayoutGuide::Kind::Bottom, 49);
    root->addLayoutGuide(top);
    root->addLayoutGuide(bottom);
    auto v = constrainedView();
    root->addSubview(v);
    // The view is pinned to the guides and not to the root's edges, leaving 480 - 64 - 49 = 367 in
    // height. Guides are named in the views map just like views.
    LayoutConstraint::activateConstraints(
        vfl("V:[topGuide][v][bottomGuide]", {{"topGuide", top}, {"v", v}, {"bottomGuide", bottom}}));
    LayoutConstraint::activateConstraints(vfl("|[v]|", {{"v", v}}));
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 64, 320, 367));
    EXPECT_EQ(top->layoutFrame(), Rect(0, 0, 320, 64));
    EXPECT_EQ(bottom->layoutFrame(), Rect(0, 431, 320, 49));

    // Changing the length is enough to trigger a new solution: the height becomes 480 - 20 - 49 =
    // 411.
    top->setLength(20);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 20, 320, 411));
}

TEST_F(ConstraintTest, ActivationInstallsOnTheNearestCommonAncestor) {
    auto root = View::create(Rect(0, 0, 100, 100));
    auto left = View::create(), right = View::create(), deep = View::create();
    root->addSubview(left);
    root->addSubview(right);
    right->addSubview(deep);
    // Left and deep sit in different branches, so the nearest view above both is the root. The
    // constraint with a single item below goes onto that item itself.
    auto across = make(left, LayoutAttribute::Width, LayoutRelation::Equal, deep, LayoutAttribute::Width);
    auto own = size(deep, LayoutAttribute::Width, 10);
    LayoutConstraint::activateConstraints({across, own});
    EXPECT_EQ(across->installedView(), root);
    EXPECT_EQ(own->installedView(), deep);
    EXPECT_TRUE(across->isActive());
    LayoutConstraint::deactivateConstraints({across});
    EXPECT_FALSE(across->isActive());
    // Empty because the other constraint lives on deep, not on the root.
    EXPECT_TRUE(root->constraints().empty());

    fnd::LogCapture capture;
    // In no tree at all, so it shares no ancestor with deep and the activation has to fail.
    auto stranger = View::create();
    auto impossible =
        make(stranger, LayoutAttribute::Width, LayoutRelation::Equal, deep, LayoutAttribute::Width);
    impossible->setActive(true);
    EXPECT_FALSE(impossible->isActive());
    left->addConstraint(own);  // not an ancestor of deep
    // A refused addConstraint must not disturb the existing installation.
    EXPECT_EQ(own->installedView(), deep);
    // One error for the activation without a common ancestor and one for adding to the wrong view.
    EXPECT_EQ(capture.count(fnd::LogLevel::Error), 2u);
}

TEST_F(ConstraintTest, InvalidAttributePairsAreRefused) {
    auto a = View::create(), b = View::create();
    fnd::LogCapture capture;
    // The refused pairs in turn: mixed axes, a leading edge against an absolute left, a size
    // against a position, a position with nothing to refer to, and no first item. Each returns
    // null and logs one error.
    EXPECT_EQ(make(a, LayoutAttribute::Leading, LayoutRelation::Equal, b, LayoutAttribute::Top), nullptr);
    EXPECT_EQ(make(a, LayoutAttribute::Leading, LayoutRelation::Equal, b, LayoutAttribute::Left), nullptr);
    EXPECT_EQ(make(a, LayoutAttribute::Width, LayoutRelation::Equal, b, LayoutAttribute::CenterX), nullptr);
    EXPECT_EQ(make(a, LayoutAttribute::Top, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute),
              nullptr);
    EXPECT_EQ(make(nullptr, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
                   LayoutAttribute::NotAnAttribute),
              nullptr);
    EXPECT_EQ(capture.count(fnd::LogLevel::Error), 5u);
    // Width against height is allowed although the axes differ, since both are sizes. Aspect
    // ratios depend on this.
    EXPECT_NE(make(a, LayoutAttribute::Width, LayoutRelation::Equal, b, LayoutAttribute::Height, 2), nullptr);
}

TEST_F(ConstraintTest, RemovingAViewDropsTheConstraintsThatInvolveIt) {
    auto root = View::create(Rect(0, 0, 100, 100));
    auto box = View::create();
    auto child = constrainedView();
    auto other = constrainedView();
    root->addSubview(box);
    box->addSubview(child);
    root->addSubview(other);
    auto outer = make(other, LayoutAttribute::Width, LayoutRelation::Equal, child, LayoutAttribute::Width);
    auto inner = size(child, LayoutAttribute::Width, 10);
    auto unrelated = size(other, LayoutAttribute::Height, 10);
    LayoutConstraint::activateConstraints({outer, inner, unrelated});
    // The constraint between the siblings names the child and not the box, so the removal has to
    // look through the whole subtree that leaves.
    box->removeFromSuperview();
    EXPECT_FALSE(outer->isActive());
    EXPECT_TRUE(inner->isActive()) << "constraints inside the removed subtree stay";
    EXPECT_TRUE(unrelated->isActive());
    EXPECT_TRUE(root->constraints().empty());
    EXPECT_EQ(other->constraints(), (ui::LayoutConstraints{unrelated}));
}

// Fills itself with a view pinned to its edges when it first gets a superview.
struct LazyContent : View {
    void willMoveToSuperview(const std::shared_ptr<View>& superview) override {
        // Runs on leaving too, when the superview is null, and on a later arrival. Both must pass
        // without building the content a second time.
        if (!superview || content) return;
        content = uitest::constrainedView();
        // Has to come before the formats, because '|' cannot be resolved for a view without a
        // superview.
        addSubview(content);
        for (const char* format : {"H:|[c]|", "V:|[c]|"})
            addConstraints(LayoutConstraint::constraintsWithVisualFormat(
                format, ui::LayoutFormatOptions::None, {}, {{"c", content}}));
    }
    // Null until the first arrival; a value here also marks the content as built.
    std::shared_ptr<View> content;
};

// A list's rows come and go by frames beside views placed by constraints; whatever moves in or out,
// the constraints must be solved again whenever the moving part has a share in them.
TEST_F(ConstraintTest, ViewsComingAndGoingKeepTheConstrainedViewsRight) {
    auto root = View::create(Rect(0, 0, 200, 100));
    auto header = constrainedView();
    root->addSubview(header);
    root->addConstraints(vfl("H:|[header]|", {{"header", header}}));
    root->addConstraints(vfl("V:|[header(20)]", {{"header", header}}));
    root->layoutIfNeeded();
    ASSERT_EQ(header->frame(), Rect(0, 0, 200, 20));

    // Rows placed by frames, one holding a subview of its own, in and out and in again.
    auto row = View::create(Rect(0, 20, 200, 40));
    row->addSubview(View::create(Rect(5, 5, 30, 30)));
    // The second round checks that a row which has already left can come back in the same way.
    for (int round = 0; round < 2; ++round) {
        root->addSubview(row);
        root->layoutIfNeeded();
        EXPECT_EQ(row->frame(), Rect(0, 20, 200, 40));
        row->removeFromSuperview();
        root->layoutIfNeeded();
    }
    // Nothing of the rows may linger in the engine, and the header must still track the root's
    // width after the removals.
    root->setFrame(Rect(0, 0, 300, 100));
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), Rect(0, 0, 300, 20)) << "the engine still follows the root";

    // A row placed by frames around a child placed by constraints: the child is solved on arrival,
    // follows the row to its new size, and the engine lets go of both when the row leaves.
    auto box = View::create(Rect(0, 20, 100, 50));
    auto filler = constrainedView();
    box->addSubview(filler);
    box->addConstraints(vfl("H:|-(5)-[filler]-(5)-|", {{"filler", filler}}));
    box->addConstraints(vfl("V:|[filler]|", {{"filler", filler}}));
    root->addSubview(box);
    root->layoutIfNeeded();
    EXPECT_EQ(filler->frame(), Rect(5, 0, 90, 50));
    box->removeFromSuperview();
    // Resized while outside the tree, so the engine has to take the new size on return: 60 - 2 * 5
    // = 50 wide and 30 high.
    box->setFrame(Rect(0, 20, 60, 30));
    root->addSubview(box);
    root->layoutIfNeeded();
    EXPECT_EQ(filler->frame(), Rect(5, 0, 50, 30));

    // A row holding a view laid out by constraints that has none: the engine gives it its own size.
    auto sized = label(30, 12);
    auto tile = View::create(Rect(0, 70, 100, 30));
    tile->addSubview(sized);
    root->addSubview(tile);
    root->layoutIfNeeded();
    // Only the size is compared, because no constraint settles where the label goes.
    EXPECT_EQ(sized->frame().size, (Size{30, 12}));
    tile->removeFromSuperview();

    // A view placed by frames that a constraint refers to: leaving drops the constraint, and the
    // follower's own constraints are solved without it.
    auto anchor = View::create(Rect(0, 60, 50, 10));
    auto follower = constrainedView();
    root->addSubview(anchor);
    root->addSubview(follower);
    // Places the follower at 60 + 10 = 70 while the anchor is there. The required lower bound of
    // 30 further down holds as well, so the two do not conflict.
    auto below = make(follower, LayoutAttribute::Top, LayoutRelation::Equal, anchor, LayoutAttribute::Bottom);
    below->setPriority(ui::LayoutPriorities::defaultHigh);
    LayoutConstraint::activateConstraints(
        {below, size(follower, LayoutAttribute::Width, 10), size(follower, LayoutAttribute::Height, 10),
         make(follower, LayoutAttribute::Top, LayoutRelation::GreaterThanOrEqual, root, LayoutAttribute::Top,
              1, 30)});
    root->layoutIfNeeded();
    EXPECT_EQ(follower->frame().origin.y, 70);
    anchor->removeFromSuperview();
    root->layoutIfNeeded();
    // With the anchor's constraint dropped, the lower bound is the only vertical rule left, and
    // the follower comes to rest on it.
    EXPECT_EQ(follower->frame().origin.y, 30);

    // A view placed by frames that builds its constrained content as it is about to arrive.
    auto lazy = View::create<LazyContent>(Rect(0, 0, 50, 40));
    // The content and its constraints appear during this call, so the engine must pick up a
    // subtree that grows while it is being added.
    root->addSubview(lazy);
    root->layoutIfNeeded();
    ASSERT_TRUE(lazy->content);
    EXPECT_EQ(lazy->content->frame(), Rect(0, 0, 50, 40));
}

TEST_F(ConstraintTest, ChangingAConstantRelaysOutOnlyWhenItChanges) {
    auto root = View::create<uitest::CountingView>(Rect(0, 0, 200, 100));
    auto v = constrainedView();
    root->addSubview(v);
    auto leading =
        make(v, LayoutAttribute::Leading, LayoutRelation::Equal, root, LayoutAttribute::Leading, 1, 10);
    LayoutConstraint::activateConstraints({leading, size(v, LayoutAttribute::Width, 50)});
    LayoutConstraint::activateConstraints(vfl("V:|[v(10)]", {{"v", v}}));
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame().origin.x, 10);
    int passes = root->layouts;

    // Three calls that change nothing: the same constant, activating an active constraint, and
    // switching off a translation that is already off. None may cost a layout pass.
    leading->setConstant(10);
    leading->setActive(true);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, passes) << "equal values leave the layout clean";

    leading->setConstant(30);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame().origin.x, 30);
    EXPECT_EQ(root->layouts, passes + 1);
}

TEST_F(ConstraintTest, AWindowSolvesItsConstraintsOnTheNextTurn) {
    auto window = View::create<uitest::TestWindow>(Rect(0, 0, 320, 480));
    auto banner = constrainedView();
    window->addSubview(banner);
    auto height = size(banner, LayoutAttribute::Height, 44);
    LayoutConstraint::activateConstraints({height});
    LayoutConstraint::activateConstraints(vfl("|[banner]|", {{"banner", banner}}));
    LayoutConstraint::activateConstraints(vfl("V:[banner]|", {{"banner", banner}}));
    // No explicit layout call in this test: the window schedules its own pass, and draining the
    // queued work runs it. The banner's top is at 480 - 44 = 436.
    drain();
    EXPECT_EQ(banner->frame(), Rect(0, 436, 320, 44));
    height->setConstant(64);
    EXPECT_EQ(banner->frame().size.height, 44) << "nothing is solved inline";
    drain();
    EXPECT_EQ(banner->frame(), Rect(0, 416, 320, 64));
    // Both changes land in the same turn and are solved together. Were the old height still
    // active, the required 64 and 10 would conflict.
    height->setActive(false);
    LayoutConstraint::activateConstraints({size(banner, LayoutAttribute::Height, 10)});
    drain();
    EXPECT_EQ(banner->frame(), Rect(0, 470, 320, 10));
}

TEST_F(ConstraintTest, UpdateConstraintsRunsBeforeLayoutBottomUp) {
    struct Updating : View {
        std::vector<std::string>* log = nullptr;
        std::string name;
        void updateConstraints() override {
            // Logged before calling the base class. The pointer is not checked, so it has to be
            // set before the first layout pass.
            log->push_back(name);
            View::updateConstraints();
        }
    };
    // Declared ahead of the views so that it outlives them, as they hold a raw pointer to it.
    std::vector<std::string> log;
    auto root = View::create<Updating>(Rect(0, 0, 10, 10));
    auto child = View::create<Updating>();
    root->log = child->log = &log;
    root->name = "root";
    child->name = "child";
    root->addSubview(child);
    root->setNeedsUpdateConstraints();
    child->setNeedsUpdateConstraints();
    root->layoutIfNeeded();
    // The child comes first, so a parent can rely on its children's constraints being up to date.
    EXPECT_EQ(log, (std::vector<std::string>{"child", "root"}));
    root->layoutIfNeeded();
    // The pass clears the marks, so a second pass without a new request calls neither view again.
    EXPECT_EQ(log.size(), 2u);
}

// ---- Fitting sizes ----

TEST_F(ConstraintTest, FittingWidthOfALabelWithMarginsIsTextWidthPlusFifty) {
    // A tab cell: a label with 25 points on each side, standard spacing above and below, hugging its
    // text horizontally at required priority.
    auto content = View::create(Rect(0, 0, 300, 44));
    auto title = label(60, 17);
    title->setContentHuggingPriority(ui::LayoutPriorities::required, LayoutConstraintAxis::Horizontal);
    content->addSubview(title);
    content->addConstraints(vfl("|-(25)-[view]-(25)-|", {{"view", title}}));
    content->addConstraints(vfl("V:|-[view]-|", {{"view", title}}));

    // Width 25 + 60 + 25 = 110 and height 8 + 17 + 8 = 33. The 300x44 frame of the content plays
    // no part in the measurement.
    EXPECT_EQ(content->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize), (Size{110, 33}));
    title->setIntrinsicSize({73.5, 17});
    EXPECT_EQ(content->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize), (Size{123.5, 33}));
    EXPECT_EQ(content->frame(), Rect(0, 0, 300, 44)) << "measuring leaves the view alone";

    // Expanded: hugging (250 and up) still beats the fitting pull (50).
    EXPECT_EQ(content->systemLayoutSizeFittingSize(ui::kLayoutFittingExpandedSize), (Size{123.5, 33}));
    // At 40 the vertical hugging falls below the fitting pull of 50, so the height grows to the
    // target while the required horizontal hugging still holds the width.
    title->setContentHuggingPriority(40, LayoutConstraintAxis::Vertical);
    EXPECT_EQ(content->systemLayoutSizeFittingSize(ui::kLayoutFittingExpandedSize),
              (Size{123.5, ui::kLayoutFittingExpandedSize.height}));
}

TEST_F(ConstraintTest, FittingWithATargetWidth) {
    auto content = View::create(Rect(0, 0, 10, 10));
    auto body = label(200, 40);
    content->addSubview(body);
    content->addConstraints(vfl("|-(10)-[body]-(10)-|", {{"body", body}}));
    content->addConstraints(vfl("V:|-(5)-[body]-(5)-|", {{"body", body}}));
    // The width is demanded at required priority, so the label stretches past its 200. The height
    // is only a weak pull towards 0 and stops at 5 + 40 + 5 = 50.
    Size fitted = content->systemLayoutSizeFittingSize(Size{320, 0}, ui::LayoutPriorities::required,
                                                       ui::LayoutPriorities::fittingSizeLevel);
    EXPECT_EQ(fitted, (Size{320, 50}));

    // A view without constraints or intrinsic size fits into nothing; one with only a size, its size.
    EXPECT_EQ(View::create(Rect(0, 0, 40, 40))->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize),
              (Size{0, 0}));
    // Without any constraints around it, a view's intrinsic size is its fitting size.
    EXPECT_EQ(label(12, 34)->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize), (Size{12, 34}));
}

TEST_F(ConstraintTest, DescriptionsNameItemsAttributesAndPriority) {
    auto a = View::create();
    a->setAccessibilityIdentifier("title");
    // Has no identifier, so the description falls back to its type name.
    auto b = View::create();
    auto c = make(a, LayoutAttribute::Leading, LayoutRelation::GreaterThanOrEqual, b,
                  LayoutAttribute::Trailing, 2, -8);
    c->setPriority(750);
    c->setIdentifier("gap");
    // A negative constant is written as a subtraction, and the priority shows because it is not
    // the required one. The next description leaves out the parts with default values: no
    // identifier, multiplier or priority.
    EXPECT_EQ(c->description(), "<LayoutConstraint gap: title.leading >= 2*View.trailing - 8 @750>");
    EXPECT_EQ(size(a, LayoutAttribute::Height, 44)->description(), "<LayoutConstraint title.height == 44>");
}

}  // namespace

/*
 * Checks view and layer animations against a clock that the tests move by hand. Setting a property
 * in an animation block changes the model value at once, while presentationValue() follows the
 * curve as time advances. View completions are written to log_ as "name:YES" or "name:NO", NO
 * meaning that something cut the animation short. An AnimationRecorder, created before the
 * animations it watches, exposes their parameters and property changes. Calling drain() delivers
 * what is already due without moving the clock, and advance() moves it by the given seconds.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/Animation.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"
#include "uitest/ViewTestSupport.h"

namespace {

using gfx::AffineTransform;
using gfx::Rect;
using ui::AnimationOptions;
using ui::View;

class AnimationTest : public uitest::ClockTest {
  protected:
    std::vector<std::string> log_;
    // The name is captured by value because the callback runs long after the caller's argument is
    // gone. It also holds this, so it may run only while the fixture exists.
    std::function<void(bool)> note(std::string name) {
        return [this, name](bool finished) { log_.push_back(name + (finished ? ":YES" : ":NO")); };
    }
};

TEST_F(AnimationTest, AppliesAtOnceAndCompletesAfterDelayPlusDuration) {
    auto v = View::create(Rect(0, 0, 10, 10));
    v->setAlpha(0);
    View::animate(
        0.3, 0.2, AnimationOptions::None, [&] { v->setAlpha(1); }, note("fade"));
    EXPECT_EQ(v->alpha(), 1) << "the model value is final at once";
    drain();
    // The completion is due at 0.2 + 0.3 = 0.5 s. Nothing has run at 0.49 s, and the last 0.01 s
    // brings it in.
    advance(0.49);
    EXPECT_TRUE(log_.empty());
    advance(0.01);
    EXPECT_EQ(log_, (std::vector<std::string>{"fade:YES"}));
}

TEST_F(AnimationTest, CompletionsRunInTheOrderTheyFallDue) {
    // Each block changes its own view, so none supersedes another and only the due times, 0.5,
    // 0.3, 0.3 and 0, decide the order. The two that tie at 0.3 complete in the order they were
    // started.
    auto a = View::create(), b = View::create(), c = View::create();
    View::animate(
        0.5, [&] { a->setAlpha(0); }, note("long"));
    View::animate(
        0.3, [&] { b->setAlpha(0); }, note("short"));
    View::animate(
        0.3, [&] { c->setAlpha(0); }, note("short-later"));
    View::animate(
        0.0,
        [&] {
            c->setCenter({1, 1});
        },
        note("immediate"));
    advance(1);
    EXPECT_EQ(log_, (std::vector<std::string>{"immediate:YES", "short:YES", "short-later:YES", "long:YES"}));
}

TEST_F(AnimationTest, ASupersededAnimationCompletesWithFinishedNo) {
    // A loading overlay faded in and at once faded out: the fade-in reports NO before the fade-out
    // reports YES, so a spinner started by the first completion is stopped by the second.
    auto overlay = View::create();
    overlay->setAlpha(0);
    View::animate(
        0.3, [&] { overlay->setAlpha(1); }, note("in"));
    View::animate(
        0.3, [&] { overlay->setAlpha(0); }, note("out"));
    // No time passes here, so the NO comes from being superseded and not from the fade-in reaching
    // its end.
    drain();
    EXPECT_EQ(log_, (std::vector<std::string>{"in:NO"}));
    advance(0.3);
    EXPECT_EQ(log_, (std::vector<std::string>{"in:NO", "out:YES"}));
    EXPECT_EQ(overlay->alpha(), 0);
}

// The first block animates two properties and loses one of them to the second block. Its
// completion still waits for the remaining alpha change, due at 0.5 s, and then reports NO because
// part of it was cut off.
TEST_F(AnimationTest, PartlySupersededAnimationsFinishOnTimeWithNo) {
    auto v = View::create(Rect(0, 0, 10, 10)), other = View::create();
    View::animate(
        0.5,
        [&] {
            v->setAlpha(0.5);
            v->setFrame(Rect(0, 0, 20, 20));
        },
        note("both"));
    View::animate(
        0.1,
        [&] {
            v->setCenter({50, 50});
        },
        note("center"));  // supersedes the frame
    View::animate(
        0.1, [&] { other->setAlpha(0); }, note("unrelated"));
    drain();
    EXPECT_TRUE(log_.empty()) << "the alpha of the first animation still runs";
    advance(0.1);
    EXPECT_EQ(log_, (std::vector<std::string>{"center:YES", "unrelated:YES"}));
    // Brings the clock to 0.1 + 0.4 = 0.5 s, the first block's own end.
    advance(0.4);
    EXPECT_EQ(log_.back(), "both:NO");
}

TEST_F(AnimationTest, TheSameBlockSettingAPropertyTwiceIsNotSuperseded) {
    auto v = View::create();
    View::animate(
        0.2,
        [&] {
            v->setAlpha(0.2);
            // The second value replaces the first within the same animation, so the block still
            // finishes with YES and the model keeps 0.7.
            v->setAlpha(0.7);
        },
        note("twice"));
    advance(0.2);
    EXPECT_EQ(log_, (std::vector<std::string>{"twice:YES"}));
    EXPECT_EQ(v->alpha(), 0.7);
}

TEST_F(AnimationTest, TheRecorderSeesParametersAndChanges) {
    ui::AnimationRecorder recorder;
    auto v = View::create(Rect(0, 0, 10, 10));
    View::animate(
        0.25, 0.1, AnimationOptions::CurveEaseOut | AnimationOptions::BeginFromCurrentState,
        [&] { v->setFrame(Rect(5, 5, 10, 10)); }, nullptr);
    // The two numbers after the delay, 0.7 and 0.5, make this a spring animation and are recorded
    // as its SpringParameters.
    View::animate(
        0.6, 0, 0.7, 0.5, AnimationOptions::AllowUserInteraction,
        [&] { v->setTransform(AffineTransform::makeScale(2, 2)); }, nullptr);
    // This is a copy taken before time moves, so the completion state further down is read from
    // the recorder again.
    auto records = recorder.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, ui::AnimationKind::Basic);
    EXPECT_EQ(records[0].duration, 0.25);
    EXPECT_EQ(records[0].delay, 0.1);
    EXPECT_EQ(records[0].curve, ui::AnimationCurve::EaseOut);
    EXPECT_TRUE(records[0].hasOption(AnimationOptions::BeginFromCurrentState));
    ASSERT_EQ(records[0].changes.size(), 1u);
    EXPECT_EQ(records[0].changes[0].key, "frame");
    EXPECT_EQ(std::get<Rect>(records[0].changes[0].from), Rect(0, 0, 10, 10));
    EXPECT_EQ(std::get<Rect>(records[0].changes[0].to), Rect(5, 5, 10, 10));
    EXPECT_EQ(records[1].kind, ui::AnimationKind::Spring);
    EXPECT_EQ(records[1].spring, (ui::SpringParameters{0.7, 0.5}));
    EXPECT_EQ(records[1].changesFor(v.get(), "transform").size(), 1u);
    EXPECT_FALSE(records[1].completed);
    advance(1);
    EXPECT_TRUE(recorder.last().completed);
    EXPECT_EQ(recorder.last().finished, true);
}

TEST_F(AnimationTest, KeyframesApplyInOrderAndThePresentationFollowsThem) {
    // A shake: -10, +10, -10, +10, 0 over 0.5 s, each step a fifth.
    ui::AnimationRecorder recorder;
    auto row = View::create(Rect(0, 0, 100, 20));
    const double offsets[] = {-10, 10, -10, 10, 0};
    View::animateKeyframes(
        0.5, 0, ui::KeyframeAnimationOptions::CalculationModeLinear,
        [&] {
            for (int i = 0; i < 5; ++i) {
                // The start and length are fractions of the whole 0.5 s, so each step lasts 0.1 s
                // and step 3 starts at 0.6, or 0.3 s in. The index is captured by value because it
                // changes with every pass.
                View::addKeyframe(i * 0.2, 0.2, [&, i] {
                    row->setTransform(AffineTransform::makeTranslation(offsets[i], 0));
                });
            }
        },
        note("shake"));
    EXPECT_EQ(row->transform(), AffineTransform::identity()) << "the last keyframe's value is the model";
    auto record = recorder.last();
    EXPECT_EQ(record.kind, ui::AnimationKind::Keyframes);
    ASSERT_EQ(record.keyframes.size(), 5u);
    EXPECT_DOUBLE_EQ(record.keyframes[3].relativeStartTime, 0.6);
    // The transform is set five times, and the record keeps one change per keyframe instead of
    // only the last value.
    auto steps = record.changesFor(row.get(), "transform");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[1].keyframe, 1);
    EXPECT_EQ(std::get<AffineTransform>(steps[1].to).tx, 10);

    // Reads the shown offset, which moves in a straight line within each step. At 0.05 s it is
    // half-way from 0 to -10, at 0.1 s it is -10, at 0.2 s it is 10, and at 0.45 s it is half-way
    // from 10 back to 0, which gives 5.
    auto shownX = [&] { return std::get<AffineTransform>(row->presentationValue("transform")).tx; };
    EXPECT_DOUBLE_EQ(shownX(), 0);
    advance(0.05);
    EXPECT_NEAR(shownX(), -5, 1e-9);
    advance(0.05);
    EXPECT_NEAR(shownX(), -10, 1e-9);
    advance(0.1);
    EXPECT_NEAR(shownX(), 10, 1e-9);
    advance(0.25);
    EXPECT_NEAR(shownX(), 5, 1e-9);
    advance(0.05);
    EXPECT_EQ(log_, (std::vector<std::string>{"shake:YES"}));
    EXPECT_DOUBLE_EQ(shownX(), 0);
}

TEST_F(AnimationTest, PresentationValueFollowsTheCurveOnTheClock) {
    auto v = View::create();
    v->setAlpha(0);
    View::animate(
        1.0, 0.5, AnimationOptions::CurveLinear, [&] { v->setAlpha(1); }, nullptr);
    auto shown = [&] { return ui::doubleValue(v->presentationValue("alpha")); };
    EXPECT_EQ(shown(), 0);
    advance(0.5);
    EXPECT_EQ(shown(), 0) << "the delay holds the start value";
    // A quarter of the 1 s duration after the 0.5 s delay, so a linear curve shows 0.25. The next
    // step of 0.75 s reaches the end at 1.5 s.
    advance(0.25);
    EXPECT_NEAR(shown(), 0.25, 1e-9);
    EXPECT_EQ(v->animatingKeys(), (std::vector<std::string>{"alpha"}));
    advance(0.75);
    EXPECT_EQ(shown(), 1);
    EXPECT_TRUE(v->animatingKeys().empty());

    // Ease in-out is symmetric: half-way in time is half-way in value.
    View::animate(1.0, [&] { v->setAlpha(0); });
    advance(0.5);
    EXPECT_NEAR(shown(), 0.5, 1e-6);
    // At three quarters of the time a straight line from 1 to 0 would show 0.25. The easing curve
    // is already past that, so the value is lower.
    advance(0.25);
    EXPECT_LT(shown(), 0.25);
}

TEST_F(AnimationTest, NestedBlocksInheritDurationUnlessTheyOverride) {
    ui::AnimationRecorder recorder;
    auto v = View::create();
    View::animate(0.4, [&] {
        // The requested 2.0 s gives way to the outer block's 0.4 s. The next block keeps its own
        // 0.1 s because it passes OverrideInheritedDuration.
        View::animate(2.0, [&] { v->setAlpha(0.5); });
        View::animate(
            0.1, 0, AnimationOptions::OverrideInheritedDuration,
            [&] {
                v->setCenter({1, 2});
            },
            nullptr);
    });
    // Records come in the order the blocks were started, so index 0 is the outer one.
    auto records = recorder.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].duration, 0.4);
    EXPECT_EQ(records[2].duration, 0.1);
}

TEST_F(AnimationTest, PerformWithoutAnimationAppliesAtOnce) {
    ui::AnimationRecorder recorder;
    auto v = View::create();
    View::animate(
        0.3, [&] { v->setAlpha(0.5); }, note("outer"));
    // Inside this block a change goes straight to the model and leaves the running alpha animation
    // alone, so "outer" can still finish with YES. The nested 5 s animation is not recorded, and
    // its completion arrives at the next drain.
    View::performWithoutAnimation([&] {
        v->setAlpha(0.2);
        View::animate(
            5,
            [&] {
                v->setCenter({3, 3});
            },
            note("inner"));
    });
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(v->alpha(), 0.2);
    drain();
    EXPECT_EQ(log_, (std::vector<std::string>{"inner:YES"})) << "nothing superseded the outer one";
    advance(0.3);
    EXPECT_EQ(log_.back(), "outer:YES");

    // The switch is static and affects every view, so it is turned back on right after the one
    // call under test. That call still completes with YES and adds no record.
    View::setAnimationsEnabled(false);
    View::animate(
        1, [&] { v->setAlpha(1); }, note("disabled"));
    View::setAnimationsEnabled(true);
    drain();
    EXPECT_EQ(log_.back(), "disabled:YES");
    EXPECT_EQ(recorder.count(), 1u);
}

TEST_F(AnimationTest, LayingOutInsideAnAnimationAnimatesTheFrames) {
    ui::AnimationRecorder recorder;
    auto root = View::create(Rect(0, 0, 200, 100));
    auto v = uitest::constrainedView();
    root->addSubview(v);
    // Puts the view 10 below the top with a height of 20, and the next format stretches it across
    // the full width. The first layout therefore gives a centre of (100, 20).
    auto top = ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(10)-[v(20)]", {}, {}, {{"v", v}});
    ui::LayoutConstraint::activateConstraints(top);
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("|[v]|", {}, {}, {{"v", v}}));
    root->layoutIfNeeded();
    // Empties the recorder so that last() can only return the animated pass.
    recorder.clear();

    // The vertical format yields more than one constraint, so the one on the top edge is picked by
    // its attribute. The result is dereferenced directly, which relies on a match being there.
    auto topEdge = *std::find_if(top.begin(), top.end(), [](const auto& c) {
        return c->firstAttribute() == ui::LayoutAttribute::Top;
    });
    // Changing the constant does not move the view yet. The frame changes in layoutIfNeeded(), and
    // that call has to be inside the block for the move to be animated.
    topEdge->setConstant(50);
    View::animate(0.3, [&] { root->layoutIfNeeded(); });
    auto moves = recorder.last().changesFor(v.get(), "center");
    // The size stays the same, so the move is a single change of the centre, from y = 10 + 10 = 20
    // to y = 50 + 10 = 60.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(std::get<gfx::Point>(moves[0].from), (gfx::Point{100, 20}));
    EXPECT_EQ(std::get<gfx::Point>(moves[0].to), (gfx::Point{100, 60}));
    EXPECT_EQ(v->frame(), Rect(0, 50, 200, 20));
    // Half the duration on a symmetric curve is half the distance, so the top edge is shown at (10
    // + 50) / 2 = 30.
    advance(0.15);
    EXPECT_NEAR(std::get<Rect>(v->presentationValue("frame")).origin.y, 30, 1e-9) << "half-way on the curve";
    advance(0.15);
    EXPECT_EQ(std::get<Rect>(v->presentationValue("frame")), Rect(0, 50, 200, 20));
}

TEST_F(AnimationTest, ViewTransitions) {
    ui::AnimationRecorder recorder;
    auto window = View::create(Rect(0, 0, 100, 100));
    auto logo = View::create();
    window->addSubview(logo);
    View::transitionWithView(
        window, 0.5, AnimationOptions::TransitionCrossDissolve | AnimationOptions::BeginFromCurrentState,
        [&] { window->setAlpha(0.5); }, note("dissolve"));
    EXPECT_EQ(window->alpha(), 0.5);
    auto record = recorder.last();
    EXPECT_EQ(record.kind, ui::AnimationKind::Transition);
    EXPECT_EQ(record.transitionView.lock(), window);
    // The recorded options also hold BeginFromCurrentState, so the transition style is extracted
    // before it is compared.
    EXPECT_EQ(ui::transitionStyle(static_cast<AnimationOptions>(record.options)),
              AnimationOptions::TransitionCrossDissolve);
    EXPECT_TRUE(record.changesFor(window.get(), "alpha").empty()) << "the transition covers the change";

    // A second transition on the same view supersedes the first.
    View::transitionWithView(
        window, 0.15, AnimationOptions::TransitionNone, [] {}, note("none"));
    drain();
    EXPECT_EQ(log_, (std::vector<std::string>{"dissolve:NO"}));
    advance(0.15);
    EXPECT_EQ(log_.back(), "none:YES");

    // Swapping views keeps the position among the siblings.
    auto before = View::create(), after = View::create(), fresh = View::create();
    // This gives the order before, logo, after. The replaced view sits in the middle, so a new
    // view appended at the end would be noticed.
    window->insertSubview(before, 0);
    window->addSubview(after);
    View::transitionFromView(logo, fresh, 0.3, AnimationOptions::TransitionCrossDissolve, note("swap"));
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<View>>{before, fresh, after}));
    EXPECT_EQ(logo->superview(), nullptr);
    EXPECT_EQ(recorder.last().fromView.lock(), logo);
    advance(0.3);
    EXPECT_EQ(log_.back(), "swap:YES");

    // With this option the views are hidden and shown instead of removed and added, so the old
    // view keeps its superview.
    View::transitionFromView(fresh, before, 0.1, AnimationOptions::ShowHideTransitionViews, nullptr);
    EXPECT_TRUE(fresh->isHidden());
    EXPECT_FALSE(before->isHidden());
    EXPECT_EQ(fresh->superview(), window);
}

// ---- Layer animations ----

class SpotlightLayer : public ui::Layer {
  public:
    // Adds "radius" to the keys that call for a redraw and leaves all others to the base class.
    // Without it, setting the radius would not mark the layer as needing display.
    bool needsDisplayForKey(std::string_view key) const override {
        return key == "radius" || Layer::needsDisplayForKey(key);
    }
    // The radius is stored under its key rather than in a field, which lets an animation find it
    // by key path. It reads as 0 until it has been set.
    double radius() const { return ui::doubleValue(valueForKey("radius").value_or(0.0)); }
    void setRadius(double r) { setValue("radius", r); }
};

TEST_F(AnimationTest, ALayerAnimationOfACustomKeyFollowsTheClockAndHoldsItsEnd) {
    auto layer = std::make_shared<SpotlightLayer>();
    layer->setRadius(500);
    EXPECT_TRUE(layer->needsDisplay()) << "a custom display key marks the layer";
    std::vector<bool> stops;
    ui::BasicAnimation shrink;
    shrink.keyPath = "radius";
    shrink.fromValue = 500.0;
    shrink.toValue = 28.0;
    shrink.duration = 0.5;
    shrink.timingFunction = ui::MediaTimingFunction::easeInEaseOut();
    // Together with removedOnCompletion = false, this keeps the end value showing after the 0.5 s
    // are over.
    shrink.fillMode = ui::FillMode::Forwards;
    shrink.removedOnCompletion = false;
    shrink.didStop = [&](bool finished) { stops.push_back(finished); };
    layer->addAnimation(shrink, "radius");
    auto drawn = [&] { return ui::doubleValue(layer->presentationValue("radius")); };
    EXPECT_EQ(drawn(), 500);
    // Half-way on the symmetric curve, which gives (500 + 28) / 2 = 264.
    advance(0.25);
    EXPECT_NEAR(drawn(), 264, 1e-6);
    EXPECT_TRUE(layer->isAnimating("radius"));
    advance(0.25);
    EXPECT_EQ(drawn(), 28);
    EXPECT_EQ(stops, (std::vector<bool>{true}));
    layer->setRadius(1500);  // a later model change does not show while the end value is held
    advance(10);
    EXPECT_EQ(drawn(), 28);
    EXPECT_EQ(layer->radius(), 1500);
    // A held animation no longer counts as running, yet it stays attached and is still listed
    // among the keys below.
    EXPECT_FALSE(layer->isAnimating("radius"));
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"radius"}));
}

TEST_F(AnimationTest, LayerAnimationsAreRemovedOnCompletionOrReplaced) {
    auto layer = ui::Layer::create();
    layer->setOpacity(0.2);
    std::vector<std::string> stops;
    ui::BasicAnimation fade;
    fade.keyPath = "opacity";
    // No toValue is set, so the animation heads for the model value. Half-way through it shows (1
    // + 0.2) / 2 = 0.6.
    fade.fromValue = 1.0;
    fade.duration = 1;
    fade.didStop = [&](bool finished) { stops.push_back(finished ? "first:YES" : "first:NO"); };
    layer->addAnimation(fade, "fade");
    advance(0.5);
    EXPECT_NEAR(ui::doubleValue(layer->presentationValue("opacity")), 0.6, 1e-9) << "to the model value";

    // The layer works from its own copy of the animation. Changing this object does not affect the
    // one already running, which still reports through the first callback.
    fade.didStop = [&](bool finished) { stops.push_back(finished ? "second:YES" : "second:NO"); };
    fade.fillMode = ui::FillMode::Backwards;
    // Starts one second from now. Until then the backwards fill shows fromValue, and the advance
    // of 2 s below covers the wait plus the 1 s duration.
    fade.beginTime = clock_->now() + 1;
    // Adding under a key already in use replaces the earlier animation, and that one is told NO
    // before this call returns.
    layer->addAnimation(fade, "fade");
    EXPECT_EQ(stops, (std::vector<std::string>{"first:NO"}));
    EXPECT_EQ(ui::doubleValue(layer->presentationValue("opacity")), 1) << "filled backwards before it begins";
    advance(2);
    EXPECT_EQ(stops.back(), "second:YES");
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(ui::doubleValue(layer->presentationValue("opacity")), 0.2);
}

// removeAllAnimations on a view's layer: which blocks end at once, finished = NO; a block that also
// animates another view ends when that one does, still NO; other views' blocks run on.
TEST_F(AnimationTest, RemovingALayersAnimationsEndsTheViewsBlocksAtOnce) {
    struct Case {
        const char* name;
        bool alsoAnimatesOther;
        std::vector<std::string> atOnce;
        std::vector<std::string> afterDuration;
    };
    // In the second case the block also fades another view, so nothing is reported at once and its
    // NO comes when that fade ends at 0.25 s.
    const Case cases[] = {
        {"this view only", false, {"menu:NO"}, {"menu:NO", "other:YES"}},
        {"this view and another", true, {}, {"menu:NO", "other:YES"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log belongs to the fixture and would otherwise carry entries over from the previous
        // case.
        log_.clear();
        auto menu = View::create(Rect(0, 0, 285, 300));
        auto other = View::create(Rect(0, 0, 10, 10));
        auto bystander = View::create(Rect(0, 0, 10, 10));
        View::animate(
            0.25,
            [&] {
                menu->setFrame(Rect(13, 65, 285, 300));
                menu->setAlpha(0.5);
                if (c.alsoAnimatesOther) other->setAlpha(0);
            },
            note("menu"));
        View::animate(
            0.25, [&] { bystander->setAlpha(0); }, note("other"));
        // Moves into the middle of the 0.25 s blocks, so the removal meets animations that are
        // still running.
        advance(0.1);
        ui::BasicAnimation spin;
        spin.keyPath = "opacity";
        spin.toValue = 0.0;
        spin.duration = 1;
        bool layerStopped = false;
        // Becomes true only if the callback runs and reports NO, so one flag checks both.
        spin.didStop = [&](bool finished) { layerStopped = !finished; };
        menu->layer()->addAnimation(spin, "spin");

        menu->layer()->removeAllAnimations();
        // There is no drain before this check: the blocks that end here have reported by the time
        // removeAllAnimations() returns.
        EXPECT_EQ(log_, c.atOnce);
        EXPECT_TRUE(layerStopped);
        EXPECT_TRUE(menu->animatingKeys().empty());
        EXPECT_EQ(std::get<Rect>(menu->presentationValue("frame")), Rect(13, 65, 285, 300))
            << "the model value";
        EXPECT_FALSE(bystander->animatingKeys().empty());
        advance(1);
        EXPECT_EQ(log_, c.afterDuration);
    }
}

}  // namespace

namespace {

// Completion target that records each call, so a test can tell both how often it was called and
// with what result.
struct Fader {
    std::vector<bool> finishedCalls;
    void didFade(bool finished) { finishedCalls.push_back(finished); }
};

TEST_F(AnimationTest, AWeakTargetCompletionRunsOnlyWhileTheTargetLives) {
    auto view = ui::View::create({0, 0, 10, 10});
    auto fader = std::make_shared<Fader>();
    std::weak_ptr<Fader> weak = fader;
    // The block holds the view strongly, but the target is passed as a weak pointer with a member
    // function. The method is called when the animation ends if the target still exists.
    ui::View::animate(
        0.3, [view] { view->setAlpha(0); }, weak, &Fader::didFade);
    advance(0.3);
    EXPECT_EQ(fader->finishedCalls, std::vector<bool>{true});

    ui::View::animate(
        0.3, [view] { view->setAlpha(1); }, weak, &Fader::didFade);
    // Drops the only strong reference while the second animation is still running, so its
    // completion falls due with no target left to call.
    fader.reset();
    EXPECT_TRUE(weak.expired()) << "a pending completion does not keep its target alive";
    advance(0.3);
}

}  // namespace

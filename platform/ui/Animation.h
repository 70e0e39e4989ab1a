#pragma once
// View animations on the run loop's clock.
//
// An animation block applies its final values at once (the model is always current) and its
// completion runs on the main run loop once `delay + duration` seconds have passed on the clock, with
// finished = true. When a later animation changes the same property of the same view before that,
// the earlier one is superseded: once none of its properties is left running it completes at the next
// turn of the run loop with finished = false.
//
//   ui::View::animate(0.3, [&] { overlay->setAlpha(1); },
//                     [weak](bool finished) { if (auto self = weak.lock()) self->startSpinner(); });
//
// Nested blocks take the enclosing block's duration and curve unless they pass the override options.
// Repeat and Autoreverse are recorded but run one cycle: the completion comes after the duration.
//
// Tests read what was animated through an AnimationRecorder:
//
//   ui::AnimationRecorder recorder;
//   view->animateIn();
//   auto records = recorder.records();
//   EXPECT_EQ(records.at(0).duration, 0.3);
//   fnd::RunLoop::main().advance(0.3);   // the completion runs

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/AnimatableValue.h"
#include "ui/BitmaskOperators.h"

namespace ui {

class View;

// The platform's raw values.
enum class AnimationOptions : std::uint32_t {
    None = 0,
    LayoutSubviews = 1u << 0,
    AllowUserInteraction = 1u << 1,
    BeginFromCurrentState = 1u << 2,
    Repeat = 1u << 3,
    Autoreverse = 1u << 4,
    OverrideInheritedDuration = 1u << 5,
    OverrideInheritedCurve = 1u << 6,
    AllowAnimatedContent = 1u << 7,
    ShowHideTransitionViews = 1u << 8,
    OverrideInheritedOptions = 1u << 9,

    CurveEaseInOut = 0u << 16,
    CurveEaseIn = 1u << 16,
    CurveEaseOut = 2u << 16,
    CurveLinear = 3u << 16,

    TransitionNone = 0u << 20,
    TransitionFlipFromLeft = 1u << 20,
    TransitionFlipFromRight = 2u << 20,
    TransitionCurlUp = 3u << 20,
    TransitionCurlDown = 4u << 20,
    TransitionCrossDissolve = 5u << 20,
    TransitionFlipFromTop = 6u << 20,
    TransitionFlipFromBottom = 7u << 20,
};
UI_BITMASK_OPERATORS(AnimationOptions)

enum class KeyframeAnimationOptions : std::uint32_t {
    None = 0,
    LayoutSubviews = 1u << 0,
    AllowUserInteraction = 1u << 1,
    BeginFromCurrentState = 1u << 2,
    Repeat = 1u << 3,
    Autoreverse = 1u << 4,
    OverrideInheritedDuration = 1u << 5,
    OverrideInheritedOptions = 1u << 9,

    CalculationModeLinear = 0u << 10,
    CalculationModeDiscrete = 1u << 10,
    CalculationModePaced = 2u << 10,
    CalculationModeCubic = 3u << 10,
    CalculationModeCubicPaced = 4u << 10,
};
UI_BITMASK_OPERATORS(KeyframeAnimationOptions)

// The curve is kept as the raw number found in the options (bits 16-19) or in a keyboard
// notification, so 7 (the keyboard's own curve) survives a round trip.
enum class AnimationCurve : int { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

AnimationCurve curveFromOptions(AnimationOptions options);
AnimationOptions optionsForCurve(AnimationCurve curve);
// The transition style bits (20-23) alone.
AnimationOptions transitionStyle(AnimationOptions options);
// The calculation mode bits (10-12) alone.
KeyframeAnimationOptions calculationMode(KeyframeAnimationOptions options);

enum class AnimationKind { Basic, Spring, Keyframes, Transition };

struct SpringParameters {
    double dampingRatio = 1;
    double initialVelocity = 0;
    bool operator==(const SpringParameters&) const = default;
};

struct AnimationKeyframe {
    double relativeStartTime = 0;
    double relativeDuration = 0;
};

// One property set inside an animation block. Keys: "alpha", "frame", "bounds", "center",
// "transform", "backgroundColor"; "transition" marks the view a transition runs on.
struct AnimatedChange {
    std::weak_ptr<View> view;
    std::string key;
    AnimatableValue from;
    AnimatableValue to;
    int keyframe = -1;  // index into AnimationRecord::keyframes; -1 outside any keyframe
};

struct AnimationRecord {
    AnimationKind kind = AnimationKind::Basic;
    double duration = 0;
    double delay = 0;
    std::uint32_t options = 0;  // raw AnimationOptions or KeyframeAnimationOptions bits
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::optional<SpringParameters> spring;
    std::vector<AnimationKeyframe> keyframes;
    std::vector<AnimatedChange> changes;
    // Transitions: the view the transition runs on, and the views swapped by transitionFromView.
    std::weak_ptr<View> transitionView;
    std::weak_ptr<View> fromView;
    std::weak_ptr<View> toView;
    double startTime = 0;  // clock time the block ran
    bool completed = false;
    std::optional<bool> finished;  // set once completed

    bool hasOption(AnimationOptions option) const;
    bool hasOption(KeyframeAnimationOptions option) const;
    // The changes of one view and key, in the order they were made.
    std::vector<AnimatedChange> changesFor(const View* view, const std::string& key) const;
};

// While alive, records every animation started on this thread (snapshots taken when read). Recorders
// nest: each sees the animations started during its lifetime.
class AnimationRecorder {
  public:
    AnimationRecorder();
    ~AnimationRecorder();
    AnimationRecorder(const AnimationRecorder&) = delete;
    AnimationRecorder& operator=(const AnimationRecorder&) = delete;

    std::vector<AnimationRecord> records() const;
    std::size_t count() const;
    // The last record; an empty record when there is none.
    AnimationRecord last() const;
    void clear();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui

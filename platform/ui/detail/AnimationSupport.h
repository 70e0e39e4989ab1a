#pragma once
// Internal: the state behind View::animate and friends. One AnimationGroup per animation block; the
// views it changed point back at it weakly, and the run-loop task that completes it holds it (or, for
// a block an interactive transition drives, its AnimationTimeline until the timeline runs on).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Animation.h"

namespace ui {
class View;
}

namespace ui::detail {

class AnimationTimeline;

struct AnimationGroup {
    std::shared_ptr<AnimationRecord> record;
    std::function<void(bool)> completion;
    int live = 0;          // (view, key) entries still running
    bool finished = true;  // false once something was superseded
    bool completed = false;
    std::vector<std::weak_ptr<View>> touched;
    // Set for a block made inside AnimationTimeline::adopt: its time is the timeline's, not the clock's.
    std::weak_ptr<AnimationTimeline> timeline;
};

// The time of the animation blocks an interactive transition drives (the platform's paused layer with a
// time offset): the blocks made inside adopt() hold at `fraction` of `duration` while a finger moves,
// then run() takes them on to their end, or back to their start, on the clock. Their completions run
// when they get there, with finished = true; the model values stay the final ones throughout.
//
//   auto timeline = AnimationTimeline::create(animator->transitionDuration(context));
//   timeline->adopt([&] { animator->animateTransition(context); });
//   timeline->setFraction(0.5);                          // drawn half way
//   timeline->run(true, 1, AnimationCurve::EaseInOut);   // the rest, then the completions
class AnimationTimeline : public std::enable_shared_from_this<AnimationTimeline> {
  public:
    static std::shared_ptr<AnimationTimeline> create(double duration);
    explicit AnimationTimeline(double duration);

    // Blocks begun inside `block` (nested ones too) follow this timeline.
    void adopt(const std::function<void()>& block);
    // Holds the blocks at `fraction` (clamped to [0, 1]) of the duration; ignored once running.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // From the fraction held to the end (forward) or the start, over the part left of the duration
    // divided by `speed`, eased by `curve`. Once only.
    void run(bool forward, double speed, AnimationCurve curve);
    bool isRunning() const { return running_; }
    // Seconds into the adopted blocks' time at clock time `now`.
    double elapsed(double now) const;
    // Called as a block begins: the timeline whose adopt() is under way on this thread takes it.
    static void takeIfAdopting(const std::shared_ptr<AnimationGroup>& group);

  private:
    // The clock time, after the run began, at which elapsed() reaches `target` (forward runs).
    double clockTimeReaching(double target) const;

    double duration_;
    double fraction_ = 0;
    bool running_ = false;
    bool forward_ = true;
    double runStart_ = 0;
    double runLength_ = 0;
    AnimationCurve curve_ = AnimationCurve::EaseInOut;
    double runFrom_ = 0;
    std::vector<std::shared_ptr<AnimationGroup>> groups_;  // until run() hands them to their completions
};

struct ViewAnimationEntry {
    std::weak_ptr<AnimationGroup> group;
    std::vector<std::size_t> changes;  // indexes into group->record->changes
};

struct ViewAnimations {
    std::map<std::string, ViewAnimationEntry, std::less<>> entries;
};

class AnimationSupport {
  public:
    // Called by the view's setters: records the change in the running animation block, if any.
    static void recordChange(View& view, const std::string& key, AnimatableValue from, AnimatableValue to);
    static AnimatableValue presentationValue(const View& view, const std::string& key, AnimatableValue model);
    static std::vector<std::string> animatingKeys(const View& view);
    // Forgets the view's entries that belong to `group` (or to groups already gone).
    static void clearEntries(View& view, const AnimationGroup* group);
    // Ends the running block animations of the view at once: its properties show their model values
    // and each block whose last animation this was completes now with finished = false.
    static void removeAllAnimations(View& view);
    static bool isAnimating();  // inside an enabled animation block
};

}  // namespace ui::detail

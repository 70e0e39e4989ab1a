// View animations: blocks apply their values at once; completions run on the run loop's clock.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Layer.h"
#include "ui/ScreenUpdates.h"
#include "ui/View.h"
#include "ui/detail/AnimationSupport.h"

namespace ui {

using detail::AnimationGroup;
using detail::AnimationSupport;
using detail::ViewAnimationEntry;
using detail::ViewAnimations;

// ---- Options ----

AnimationCurve curveFromOptions(AnimationOptions options) {
    // The curve sits in bits 16 to 19, so options of 0x20000 give curve 2. The mask drops the
    // transition style, which starts at bit 20. The cast is unchecked, so a value that names no
    // enumerator can come out.
    return static_cast<AnimationCurve>((static_cast<std::uint32_t>(options) >> 16) & 0xF);
}

AnimationOptions optionsForCurve(AnimationCurve curve) {
    // The inverse of curveFromOptions for curves 0 to 15; higher bits are cut so they cannot spill
    // into the transition style.
    return static_cast<AnimationOptions>((static_cast<std::uint32_t>(curve) & 0xF) << 16);
}

AnimationOptions transitionStyle(AnimationOptions options) {
    // The style stays in place at bits 20 to 23 instead of being shifted down, so the result
    // compares directly with the option constants.
    return static_cast<AnimationOptions>(static_cast<std::uint32_t>(options) & (0xFu << 20));
}

KeyframeAnimationOptions calculationMode(KeyframeAnimationOptions options) {
    return static_cast<KeyframeAnimationOptions>(static_cast<std::uint32_t>(options) & (0x7u << 10));
}

bool AnimationRecord::hasOption(AnimationOptions option) const {
    // Every bit of the option must be present, so a zero option matches any record, and a
    // multi-bit field value of 1 also matches a stored 3.
    return (options & static_cast<std::uint32_t>(option)) == static_cast<std::uint32_t>(option);
}

bool AnimationRecord::hasOption(KeyframeAnimationOptions option) const {
    return (options & static_cast<std::uint32_t>(option)) == static_cast<std::uint32_t>(option);
}

std::vector<AnimatedChange> AnimationRecord::changesFor(const View* view, const std::string& key) const {
    std::vector<AnimatedChange> out;
    for (const auto& change : changes) {
        // A change whose view has been destroyed locks to null, so it matches no living view, even
        // one later allocated at the same address.
        if (change.key == key && change.view.lock().get() == view) out.push_back(change);
    }
    return out;
}

// ---- Recorder ----

struct AnimationRecorder::Impl {
    // Shared with the running groups, so changes, keyframes and completion state added after a
    // block began still show up here.
    std::vector<std::shared_ptr<AnimationRecord>> records;
};

namespace {

// One level of the block nesting. The innermost level alone decides whether a setter animates, and
// into which group.
struct Context {
    std::shared_ptr<AnimationGroup> group;  // empty while animations are suppressed
    // Index into the record's keyframes, or -1 when a change spans the whole block.
    int keyframe = -1;
    bool beginFromCurrentState = false;
};

// Per thread, so a block open on one thread does not make setters on another thread animate.
thread_local std::vector<Context> tContexts;
// Not owned; each recorder adds its Impl on construction and takes it out on destruction.
thread_local std::vector<AnimationRecorder::Impl*> tRecorders;
thread_local bool tAnimationsEnabled = true;
// The timeline now collecting new groups; non-null only while adopt() runs its block.
thread_local detail::AnimationTimeline* tAdopting = nullptr;

double viewAnimationNow() {
    return fnd::currentClock().now();
}

// Null means setters apply plainly. A context without a group hides any animating block further
// out. The pointer aims into tContexts, so it does not survive a push; copy what is needed before
// opening a ContextScope.
const Context* currentContext() {
    if (tContexts.empty()) return nullptr;
    const Context& top = tContexts.back();
    if (!top.group || !tAnimationsEnabled) return nullptr;
    return &top;
}

// Ties a context to a C++ scope, so it is popped on early return or exception too. Copying is
// disabled because a copy would pop a second time.
struct ContextScope {
    explicit ContextScope(Context context) { tContexts.push_back(std::move(context)); }
    ~ContextScope() { tContexts.pop_back(); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

// Completes a group once: clears the views' entries that still point at it, then runs the completion.
void completeGroup(const std::shared_ptr<AnimationGroup>& group, bool finished) {
    // A group can be completed both by its timer and by the loss of its last entry; whichever
    // comes second stops here.
    if (group->completed) return;
    group->completed = true;
    // Losing any entry clears group->finished, so a block that had one of its two properties taken
    // over reports false even when its timer arrives with true.
    bool result = finished && group->finished;
    group->record->completed = true;
    group->record->finished = result;
    for (const auto& weakView : group->touched) {
        if (auto view = weakView.lock()) AnimationSupport::clearEntries(*view, group.get());
    }
    group->touched.clear();
    // Taken out of the group before the call, so the callback and whatever it captured are
    // released when this function returns, even if the group lives on.
    auto completion = std::move(group->completion);
    group->completion = nullptr;
    if (completion) completion(result);
}

std::shared_ptr<AnimationGroup> beginGroup(AnimationKind kind, double duration, double delay,
                                           std::uint32_t options, AnimationCurve curve) {
    auto group = std::make_shared<AnimationGroup>();
    group->record = std::make_shared<AnimationRecord>();
    auto& record = *group->record;
    record.kind = kind;
    // Negative times become zero, so later code can rely on durations and delays not being below
    // zero.
    record.duration = std::max(0.0, duration);
    record.delay = std::max(0.0, delay);
    // Kept as raw bits; the record's kind tells whether they are AnimationOptions or
    // KeyframeAnimationOptions.
    record.options = options;
    record.curve = curve;
    record.startTime = viewAnimationNow();
    for (auto* recorder : tRecorders) recorder->records.push_back(group->record);
    // This has to happen before scheduleCompletion, which looks at the group's timeline to decide
    // whether to set a timer.
    detail::AnimationTimeline::takeIfAdopting(group);
    return group;
}

void scheduleCompletion(const std::shared_ptr<AnimationGroup>& group, std::function<void(bool)> completion) {
    group->completion = std::move(completion);
    // A driven block completes when its timeline gets there.
    if (!group->timeline.expired()) return;
    double after = group->record->delay + group->record->duration;
    // The callback owns the group, while view entries refer to it only weakly, so this keeps an
    // undriven group alive until it ends. With a delay of 0.25 and a duration of 0.5 it fires
    // after 0.75 seconds. A block that changed nothing still waits that long and reports true.
    fnd::RunLoop::main().postAfter(after, [group] { completeGroup(group, true); });
}

// Runs the block with animations suppressed and completes on the next turn (finished).
void runWithoutAnimation(const std::function<void()>& animations, std::function<void(bool)> completion) {
    {
        // The group-less context also cuts off an enclosing animated block, so setters called here
        // do not join it.
        ContextScope scope(Context{});
        if (animations) animations();
    }
    if (completion) {
        fnd::RunLoop::main().post([completion = std::move(completion)] { completion(true); });
    }
}

MediaTimingFunction timingFor(AnimationCurve curve) {
    switch (curve) {
        case AnimationCurve::Linear:
            return MediaTimingFunction::linear();
        case AnimationCurve::EaseIn:
            return MediaTimingFunction::easeIn();
        case AnimationCurve::EaseOut:
            return MediaTimingFunction::easeOut();
        // Also catches values without an enumerator, which curveFromOptions can produce.
        default:
            return MediaTimingFunction::easeInEaseOut();
    }
}

// The eased progress of one change `elapsed` seconds after its block began.
double easedProgress(const AnimationRecord& record, const AnimatedChange& change, double elapsed,
                     bool* started) {
    // With a duration of 2, a delay of 0.5 and a keyframe starting at 0.25 for 0.5 of the block,
    // begin is 0.5 + 0.5 = 1.0 and length is 1.0, so at 1.5 seconds the linear progress is 0.5.
    double total = record.duration;
    double start = 0, length = total;
    if (change.keyframe >= 0 && change.keyframe < static_cast<int>(record.keyframes.size())) {
        const auto& keyframe = record.keyframes[change.keyframe];
        start = keyframe.relativeStartTime * total;
        length = keyframe.relativeDuration * total;
    }
    double begin = record.delay + start;
    *started = elapsed >= begin;
    // A zero length jumps from 0 to 1 at its start time, which also avoids a division by zero.
    double p =
        length <= 0 ? (elapsed >= begin ? 1.0 : 0.0) : std::clamp((elapsed - begin) / length, 0.0, 1.0);
    if (record.kind == AnimationKind::Keyframes) {
        auto mode = calculationMode(static_cast<KeyframeAnimationOptions>(record.options));
        // Discrete keyframes hold their start value until their span is over, then switch to the
        // end value.
        if (mode == KeyframeAnimationOptions::CalculationModeDiscrete) return p >= 1 ? 1.0 : 0.0;
        if (mode == KeyframeAnimationOptions::CalculationModeCubic ||
            mode == KeyframeAnimationOptions::CalculationModeCubicPaced) {
            return MediaTimingFunction::easeInEaseOut().evaluate(p);
        }
        return p;
    }
    // Spring blocks are shown on an ease-out curve, whatever curve the options name.
    if (record.spring) return MediaTimingFunction::easeOut().evaluate(p);
    if (record.curve == AnimationCurve::Linear) return p;
    return timingFor(record.curve).evaluate(p);
}

// Keys that animate the same geometry: a frame change supersedes center and bounds and back.
// Found without building strings: every fade and move of a view asks.
struct ConflictingKeys {
    // The views point at literals or at the caller's key, so the key passed in must outlive this
    // object. Only the first count elements are meaningful.
    std::array<std::string_view, 3> keys;
    std::size_t count;
    const std::string_view* begin() const { return keys.data(); }
    const std::string_view* end() const { return keys.data() + count; }
};

// The key itself is part of every result, so a new block also supersedes an older one on the same
// key. Center and bounds do not displace each other, so a move and a resize from separate blocks
// can run together.
ConflictingKeys conflictingKeys(std::string_view key) {
    if (key == "frame") return {{"frame", "center", "bounds"}, 3};
    if (key == "center" || key == "bounds") return {{key, "frame"}, 2};
    return {{key}, 1};
}

}  // namespace

AnimationRecorder::AnimationRecorder() : impl_(std::make_unique<Impl>()) {
    tRecorders.push_back(impl_.get());
}

AnimationRecorder::~AnimationRecorder() {
    std::erase(tRecorders, impl_.get());
}

// Returns copies taken now; running blocks do not alter them afterwards.
std::vector<AnimationRecord> AnimationRecorder::records() const {
    std::vector<AnimationRecord> out;
    out.reserve(impl_->records.size());
    for (const auto& record : impl_->records) out.push_back(*record);
    return out;
}

std::size_t AnimationRecorder::count() const {
    return impl_->records.size();
}

AnimationRecord AnimationRecorder::last() const {
    if (impl_->records.empty()) return {};
    return *impl_->records.back();
}

void AnimationRecorder::clear() {
    // Only the list is emptied: the recorder stays registered and picks up blocks begun later,
    // while running groups keep their own hold on their records.
    impl_->records.clear();
}

// ---- Support for the view's setters ----

bool AnimationSupport::isAnimating() {
    return currentContext() != nullptr;
}

void AnimationSupport::recordChange(View& view, const std::string& key, AnimatableValue from,
                                    AnimatableValue to) {
    const Context* context = currentContext();
    if (!context) return;
    auto group = context->group;
    auto self = view.weak_from_this();
    if (self.expired()) return;  // a view not held by a shared_ptr cannot be animated
    // Must come before the loop below, which erases the older entry that the shown value is
    // computed from. If alpha is running from 0 to 1 and shows 0.4, the new change starts at 0.4
    // instead of jumping.
    if (context->beginFromCurrentState) from = AnimationSupport::presentationValue(view, key, from);
    if (!view.animations_) view.animations_ = std::make_unique<ViewAnimations>();
    auto& entries = view.animations_->entries;

    for (const auto& other : conflictingKeys(key)) {
        auto it = entries.find(other);
        if (it == entries.end()) continue;
        auto owner = it->second.group.lock();
        // Entries of the same block are left alone, so one block may animate both frame and
        // center, or change a key several times.
        if (owner == group) continue;
        entries.erase(it);
        if (!owner || owner->completed) continue;
        owner->finished = false;
        // live counts the group's entries, one per view and key, not its changes. While others
        // remain, the group runs on to its normal end but will report false.
        if (--owner->live == 0) {
            // Posted rather than called, because we are inside a setter and perhaps inside the
            // owner's own block: a nested block can take the outer block's last entry before
            // scheduleCompletion has stored the outer completion.
            fnd::RunLoop::main().post([owner] { completeGroup(owner, false); });
        }
    }

    auto& record = *group->record;
    record.changes.push_back(AnimatedChange{self, key, std::move(from), std::move(to), context->keyframe});
    // The loop above removed entries of other groups, so an entry found here belongs to this
    // group.
    auto it = entries.find(key);
    if (it == entries.end()) {
        // Entries hold indices rather than pointers because record.changes reallocates as it
        // grows. Two keyframes that change alpha give one entry with two indices, and live goes up
        // by one.
        entries.emplace(key, ViewAnimationEntry{group, {record.changes.size() - 1}});
        ++group->live;
        group->touched.push_back(self);
    } else {
        it->second.changes.push_back(record.changes.size() - 1);
    }
}

AnimatableValue AnimationSupport::presentationValue(const View& view, const std::string& key,
                                                    AnimatableValue model) {
    if (!view.animations_) return model;
    auto it = view.animations_->entries.find(key);
    if (it == view.animations_->entries.end()) return model;
    auto group = it->second.group.lock();
    if (!group || group->completed || it->second.changes.empty()) return model;
    const auto& record = *group->record;
    double now = viewAnimationNow();
    auto timeline = group->timeline.lock();
    // A driven group takes its time from the timeline, so it can stand still or run backwards;
    // others count from the block's start.
    double elapsed = timeline ? timeline->elapsed(now) : now - record.startTime;
    const AnimatedChange* chosen = nullptr;
    double progress = 0;
    // The latest change that has begun wins; before any has, the first one's start value holds.
    for (std::size_t index : it->second.changes) {
        if (index >= record.changes.size()) continue;
        bool started = false;
        double p = easedProgress(record, record.changes[index], elapsed, &started);
        // Latest means last recorded, not latest start time. With keyframes 0 to 1 over the first
        // half and 1 to 0 over the second, linear, three quarters of the way through both have
        // begun; the second wins at progress 0.5 and shows 0.5.
        if (!chosen || started) {
            chosen = &record.changes[index];
            // Before its start, as during a delay, a change shows its from value although the
            // model already holds the final one.
            progress = started ? p : 0;
        }
    }
    if (!chosen) return model;
    // Drawn from the clock: the next frame differs while the group runs (a held timeline moves only
    // when its fraction is set, which counts a change itself).
    if (!timeline || timeline->isRunning()) setScreenNeedsUpdate();
    return interpolate(chosen->from, chosen->to, progress);
}

void AnimationSupport::clearEntries(View& view, const AnimationGroup* group) {
    if (!view.animations_) return;
    auto& entries = view.animations_->entries;
    for (auto it = entries.begin(); it != entries.end();) {
        auto owner = it->second.group.lock();
        // Entries whose group no longer exists are swept out along the way.
        if (!owner || owner.get() == group) {
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void AnimationSupport::removeAllAnimations(View& view) {
    if (!view.animations_) return;
    // Completions run before this returns and may drop the last outside reference to the view;
    // this one keeps it alive.
    auto keep = view.weak_from_this().lock();
    // Detached first, so completions that animate this view again write to a fresh map rather than
    // to the one being walked.
    auto entries = std::move(view.animations_->entries);
    view.animations_->entries.clear();
    std::vector<std::shared_ptr<AnimationGroup>> ended;
    for (auto& [key, entry] : entries) {
        auto owner = entry.group.lock();
        if (!owner || owner->completed) continue;
        owner->finished = false;
        // A group that still has entries on other views goes on there, and only its result turns
        // false.
        if (--owner->live == 0) ended.push_back(owner);
    }
    // Runs after the loop so that callbacks see all counts settled. Unlike a takeover in
    // recordChange, these completions are called synchronously.
    for (const auto& group : ended) completeGroup(group, false);
}

std::vector<std::string> AnimationSupport::animatingKeys(const View& view) {
    std::vector<std::string> keys;
    if (!view.animations_) return keys;
    for (const auto& [key, entry] : view.animations_->entries) {
        auto group = entry.group.lock();
        if (group && !group->completed) keys.push_back(key);
    }
    return keys;
}

// ---- Timelines of interactive transitions ----

namespace detail {

std::shared_ptr<AnimationTimeline> AnimationTimeline::create(double duration) {
    // Timelines have to be owned by a shared_ptr: adopting groups uses weak_from_this and run()
    // uses shared_from_this.
    return std::make_shared<AnimationTimeline>(duration);
}

AnimationTimeline::AnimationTimeline(double duration) : duration_(std::max(0.0, duration)) {}

void AnimationTimeline::takeIfAdopting(const std::shared_ptr<AnimationGroup>& group) {
    if (!tAdopting) return;
    // The group refers back weakly while the timeline owns the group, so the two do not keep each
    // other alive.
    group->timeline = tAdopting->weak_from_this();
    tAdopting->groups_.push_back(group);
}

void AnimationTimeline::adopt(const std::function<void()>& block) {
    if (!block) return;
    if (running_) {
        block();  // too late to hold anything: the blocks run on the clock
        return;
    }
    // Remembered so that a nested adopt() hands collection back to the outer timeline, also when
    // the block throws.
    auto* outer = tAdopting;
    tAdopting = this;
    struct Restore {
        AnimationTimeline* outer;
        ~Restore() { tAdopting = outer; }
    } restore{outer};
    block();
}

void AnimationTimeline::setFraction(double fraction) {
    // Once run() has started, the clock sets the position and further fractions are ignored.
    if (running_) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == fraction_) return;
    fraction_ = fraction;
    setScreenNeedsUpdate();
}

double AnimationTimeline::elapsed(double now) const {
    // While held, position is simply a share of the duration: fraction 0.3 of 0.5 seconds gives
    // 0.15.
    if (!running_) return fraction_ * duration_;
    double end = runStart_ + runLength_;
    // Past the end of a forward run, longer blocks go on at the clock's pace.
    if (now >= end) return forward_ ? duration_ + (now - end) : 0.0;
    double u = runLength_ > 0 ? std::clamp((now - runStart_) / runLength_, 0.0, 1.0) : 1.0;
    double target = forward_ ? 1.0 : 0.0;
    // Eases from the fraction where the run began towards 1 or 0. From 0.4 with a linear curve and
    // a duration of 1, halfway through a forward run gives 0.4 + 0.6 * 0.5 = 0.7, and a backward
    // one 0.2.
    return (runFrom_ + (target - runFrom_) * timingFor(curve_).evaluate(u)) * duration_;
}

// Inverts elapsed() for a forward run, giving the clock time at which the timeline reaches target
// seconds. Starting at 0.4 with a linear curve and a duration of 1, a target of 0.7 is found
// halfway through the run.
double AnimationTimeline::clockTimeReaching(double target) const {
    // The eased run is monotonic: halve the interval until the clock time is found.
    double low = 0, high = 1;
    auto timing = timingFor(curve_);
    double wanted = duration_ > 0 ? target / duration_ : 1.0;
    for (int i = 0; i < 40; ++i) {
        double mid = (low + high) / 2;
        if (runFrom_ + (1.0 - runFrom_) * timing.evaluate(mid) < wanted) {
            low = mid;
        } else {
            high = mid;
        }
    }
    // high is the end that satisfies the test, so the time returned does not fall short of the
    // target beyond rounding.
    return runStart_ + high * runLength_;
}

void AnimationTimeline::run(bool forward, double speed, AnimationCurve curve) {
    // A timeline runs once; later calls change neither direction nor speed.
    if (running_) return;
    running_ = true;
    forward_ = forward;
    curve_ = curve;
    runFrom_ = fraction_;
    runStart_ = viewAnimationNow();
    double left = forward ? 1.0 - fraction_ : fraction_;
    // Only the remaining part is played. From fraction 0.4 of 1 second at speed 2, forward takes
    // 0.6 / 2 = 0.3 seconds and backward 0.4 / 2 = 0.2. A speed of zero or less counts as 1.
    runLength_ = left * duration_ / (speed > 0 ? speed : 1.0);
    setScreenNeedsUpdate();
    // Captured by the callbacks below because groups hold the timeline weakly; without it,
    // presentationValue would fall back to the time since the block began.
    auto self = shared_from_this();
    auto groups = std::move(groups_);
    groups_.clear();
    for (auto& group : groups) {
        // A group may have lost all its entries, and so completed, while the timeline was held.
        if (group->completed) continue;
        double end = group->record->delay + group->record->duration;
        // Backward runs keep this time for every group: all of them complete when the start is
        // reached again.
        double at = runStart_ + runLength_;
        if (forward) {
            // The held fraction had already passed this block's end, so it completes with no
            // further wait.
            if (end <= runFrom_ * duration_) {
                at = runStart_;
            } else if (end >= duration_) {
                // Matches how elapsed() continues past the end: a block ending at 0.7 on a 0.5
                // second timeline completes 0.2 seconds after the run.
                at += end - duration_;
            } else {
                at = clockTimeReaching(end);
            }
        }
        fnd::RunLoop::main().postAfter(std::max(0.0, at - runStart_),
                                       [group, self] { completeGroup(group, true); });
    }
}

}  // namespace detail

// ---- View's animation operations ----

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOptions::None, std::move(animations), std::move(completion));
}

namespace {

void runBasic(AnimationKind kind, double duration, double delay, AnimationOptions options,
              std::optional<SpringParameters> spring, const std::function<void()>& animations,
              std::function<void(bool)> completion) {
    // An empty stack is not suppression, just the outermost call; only a top context without a
    // group is.
    if (!tAnimationsEnabled || (!tContexts.empty() && !tContexts.back().group)) {
        runWithoutAnimation(animations, std::move(completion));
        return;
    }
    AnimationCurve curve = curveFromOptions(options);
    // Nested blocks take the enclosing block's duration and curve unless told otherwise.
    if (const Context* outer = currentContext()) {
        if (!hasAny(options, AnimationOptions::OverrideInheritedDuration))
            duration = outer->group->record->duration;
        if (!hasAny(options, AnimationOptions::OverrideInheritedCurve)) curve = outer->group->record->curve;
    }
    auto group = beginGroup(kind, duration, delay, static_cast<std::uint32_t>(options), curve);
    group->record->spring = spring;
    {
        ContextScope scope(Context{group, -1, hasAny(options, AnimationOptions::BeginFromCurrentState)});
        if (animations) animations();
        if (hasAny(options, AnimationOptions::LayoutSubviews)) {
            // The changed views' layout runs inside the block, so their subviews move along.
            auto touched = group->touched;
            for (const auto& weak : touched) {
                if (auto view = weak.lock()) view->layoutIfNeeded();
            }
        }
    }
    scheduleCompletion(group, std::move(completion));
}

}  // namespace

void View::animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
    runBasic(AnimationKind::Basic, duration, delay, options, std::nullopt, animations, std::move(completion));
}

void View::animate(double duration, double delay, double dampingRatio, double initialVelocity,
                   AnimationOptions options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
    runBasic(AnimationKind::Spring, duration, delay, options, SpringParameters{dampingRatio, initialVelocity},
             animations, std::move(completion));
}

void View::animateKeyframes(double duration, double delay, KeyframeAnimationOptions options,
                            std::function<void()> animations, std::function<void(bool)> completion) {
    if (!tAnimationsEnabled || (!tContexts.empty() && !tContexts.back().group)) {
        runWithoutAnimation(animations, std::move(completion));
        return;
    }
    if (const Context* outer = currentContext()) {
        if (!hasAny(options, KeyframeAnimationOptions::OverrideInheritedDuration)) {
            // Only the duration is inherited; keyframe blocks are always recorded with a linear
            // curve, and their calculation mode shapes the progress.
            duration = outer->group->record->duration;
        }
    }
    auto group = beginGroup(AnimationKind::Keyframes, duration, delay, static_cast<std::uint32_t>(options),
                            AnimationCurve::Linear);
    {
        ContextScope scope(
            Context{group, -1, hasAny(options, KeyframeAnimationOptions::BeginFromCurrentState)});
        if (animations) animations();
    }
    scheduleCompletion(group, std::move(completion));
}

void View::addKeyframe(double relativeStartTime, double relativeDuration, std::function<void()> animations) {
    const Context* context = currentContext();
    // Only the innermost block counts: inside a basic block nested in a keyframe one, the changes
    // join the basic block as ordinary changes.
    if (!context || context->group->record->kind != AnimationKind::Keyframes) {
        // Outside a keyframe animation the values simply apply.
        if (animations) animations();
        return;
    }
    auto group = context->group;
    auto& keyframes = group->record->keyframes;
    keyframes.push_back(AnimationKeyframe{relativeStartTime, relativeDuration});
    // The index is stored, so the changes recorded in this block are timed by the keyframe just
    // added. In a nested addKeyframe the times are still relative to the whole block, not to the
    // outer keyframe.
    ContextScope scope(
        Context{group, static_cast<int>(keyframes.size() - 1), context->beginFromCurrentState});
    if (animations) animations();
}

void View::transitionWithView(const std::shared_ptr<View>& view, double duration, AnimationOptions options,
                              std::function<void()> animations, std::function<void(bool)> completion) {
    if (!tAnimationsEnabled || (!tContexts.empty() && !tContexts.back().group)) {
        runWithoutAnimation(animations, std::move(completion));
        return;
    }
    auto group = beginGroup(AnimationKind::Transition, duration, 0, static_cast<std::uint32_t>(options),
                            curveFromOptions(options));
    group->record->transitionView = view;
    if (view) {
        ContextScope scope(Context{group, -1, false});
        // The empty values only create an entry under this key. It lists the view as animating,
        // and a second transition on the same view supersedes the first, which then completes with
        // false.
        AnimationSupport::recordChange(*view, "transition", std::monostate{}, std::monostate{});
    }
    if (hasAny(options, AnimationOptions::AllowAnimatedContent)) {
        ContextScope scope(Context{group, -1, hasAny(options, AnimationOptions::BeginFromCurrentState)});
        if (animations) animations();
    } else {
        // The transition covers the change; the content itself is not animated.
        ContextScope scope(Context{});
        if (animations) animations();
    }
    scheduleCompletion(group, std::move(completion));
}

void View::transitionFromView(const std::shared_ptr<View>& fromView, const std::shared_ptr<View>& toView,
                              double duration, AnimationOptions options,
                              std::function<void(bool)> completion) {
    if (!fromView || !toView) {
        VLOG_ERROR("transitionFromView needs both views");
        if (completion)
            fnd::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
        return;
    }
    auto container = fromView->superview();
    // Captures by reference, which holds because both paths below call it before this function
    // returns.
    auto swap = [&] {
        ContextScope scope(Context{});
        if (hasAny(options, AnimationOptions::ShowHideTransitionViews)) {
            fromView->setHidden(true);
            toView->setHidden(false);
        } else if (container) {
            const auto& siblings = container->subviews();
            auto it = std::find(siblings.begin(), siblings.end(), fromView);
            // The position is worked out before the list changes. With A, from, B the index is 1,
            // so the new view takes the old one's place between A and B.
            container->insertSubview(toView, static_cast<std::size_t>(it - siblings.begin()));
            fromView->removeFromSuperview();
        }
    };
    if (!tAnimationsEnabled || (!tContexts.empty() && !tContexts.back().group)) {
        runWithoutAnimation(swap, std::move(completion));
        return;
    }
    auto group = beginGroup(AnimationKind::Transition, duration, 0, static_cast<std::uint32_t>(options),
                            curveFromOptions(options));
    // The container was fetched before the swap, since fromView may have no superview afterwards.
    // Without one, fromView itself hosts the transition.
    auto host = container ? container : fromView;
    group->record->transitionView = host;
    group->record->fromView = fromView;
    group->record->toView = toView;
    {
        ContextScope scope(Context{group, -1, false});
        AnimationSupport::recordChange(*host, "transition", std::monostate{}, std::monostate{});
    }
    swap();
    scheduleCompletion(group, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& actions) {
    ContextScope scope(Context{});
    if (actions) actions();
}

bool View::areAnimationsEnabled() {
    return tAnimationsEnabled;
}

void View::setAnimationsEnabled(bool enabled) {
    // A plain per-thread flag, not a counter: one call with true undoes any number with false.
    // Groups already running are not stopped.
    tAnimationsEnabled = enabled;
}

AnimatableValue View::presentationValue(const std::string& key) const {
    // An unknown key leaves this default-constructed and goes through the same lookup below.
    AnimatableValue model;
    if (key == "alpha") {
        model = alpha_;
    } else if (key == "frame") {
        model = frame();
        // With an entry of its own, frame is interpolated directly; otherwise it is derived from
        // the parts, each of which may be animating.
        if (!animations_ || !animations_->entries.count("frame")) {
            // Layout animates center and bounds; the frame shown follows them.
            auto c = std::get<gfx::Point>(presentationValue("center"));
            auto b = std::get<gfx::Rect>(presentationValue("bounds"));
            auto t = std::get<gfx::AffineTransform>(presentationValue("transform"));
            // Centred on the origin so the transform acts around the view's centre. Bounds of 100
            // by 40 with center (60, 30) and no transform give (-50, -20), then a frame at (10,
            // 10).
            gfx::Rect local(-b.size.width / 2, -b.size.height / 2, b.size.width, b.size.height);
            return (t.isIdentity() ? local : t.apply(local)).offsetBy(c.x, c.y);
        }
    } else if (key == "bounds") {
        model = bounds_;
    } else if (key == "center") {
        model = center_;
    } else if (key == "transform") {
        model = transform_;
    } else if (key == "backgroundColor") {
        model = toAnimatable(backgroundColor_);
    }
    return AnimationSupport::presentationValue(*this, key, model);
}

std::vector<std::string> View::animatingKeys() const {
    return AnimationSupport::animatingKeys(*this);
}

void View::recordChange(const char* key, AnimatableValue from, AnimatableValue to) {
    // Requested before the check because the model value changed and needs drawing even when
    // nothing animates.
    setScreenNeedsUpdate();
    if (!AnimationSupport::isAnimating()) return;
    AnimationSupport::recordChange(*this, key, std::move(from), std::move(to));
}

}  // namespace ui

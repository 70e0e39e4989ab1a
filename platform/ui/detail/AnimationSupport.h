#pragma once
// Internal: the state behind View::animate and friends. One AnimationGroup per animation block; the
// views it changed point back at it weakly, and the run-loop task that completes it holds it.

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

struct AnimationGroup {
    std::shared_ptr<AnimationRecord> record;
    std::function<void(bool)> completion;
    int live = 0;          // (view, key) entries still running
    bool finished = true;  // false once something was superseded
    bool completed = false;
    std::vector<std::weak_ptr<View>> touched;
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

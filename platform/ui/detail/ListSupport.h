#pragma once
// Internal: the pieces table and collection views (and their cells) share: reuse-pool dequeueing and
// nib registrations, the data source's counts, batch changes, completion timing and subview order.
// Only their .cpp files include this.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "graphics/Geometry.h"
#include "ui/CollectionViewLayout.h"
#include "ui/IndexPath.h"
#include "ui/Nib.h"
#include "ui/detail/ListUpdates.h"
#include "ui/detail/ReusePool.h"

namespace ui {
class View;
}

namespace ui::detail {

using ui::showsIn;

// Resets a flag when a scope ends, whatever the exit.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

// A registration that loads the nib; `what` names the view the nib ought to make, for the log.
template <class V>
std::function<std::shared_ptr<V>()> nibFactory(const std::string& nibName, const char* what) {
    return [nibName, what]() -> std::shared_ptr<V> {
        auto view = std::dynamic_pointer_cast<V>(Nib::instantiate(nibName, nullptr));
        if (!view) VLOG_ERROR("the nib \"", nibName, "\" does not make ", what);
        return view;
    };
}

// A queued view under `key`, made ready for reuse, or a new one from the registration under `key`
// carrying `identifier`; nothing when neither exists.
template <class V>
std::shared_ptr<V> dequeue(ReusePool<V>& pool, const std::string& key, const std::string& identifier) {
    if (auto view = pool.take(key)) {
        view->prepareForReuse();
        return view;
    }
    auto view = pool.make(key);
    if (view) view->setReuseIdentifier(identifier);
    return view;
}

// The item counts of every section, as the data source tells them.
template <class Sections, class Items>
std::vector<std::size_t> readCounts(Sections sections, Items items) {
    std::vector<std::size_t> counts;
    std::size_t n = sections();
    counts.reserve(n);
    for (std::size_t s = 0; s < n; ++s) counts.push_back(items(s));
    return counts;
}

std::vector<ListChange> sectionChanges(ListChange::Kind kind, const IndexSet& sections);
std::vector<ListChange> rowChanges(ListChange::Kind kind, const std::vector<IndexPath>& indexPaths);

// Runs a batch's completion on a later turn: after the animation when there is one to wait for.
void postCompletion(std::function<void(bool)> completion, bool consistent, bool animated, double duration);

// Swaps the view held in `slot` for `view`, taking the old one off screen; false when it is the same.
bool replaceView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);

// Puts in `slot` a content view filling `cell` that follows its size, added as its subview.
void addContentView(View& cell, std::shared_ptr<View>& slot);

// Puts a cell's selected background on screen, over its own background view when that shows.
void showSelectedBackground(View& cell, const std::shared_ptr<View>& selected,
                            const std::shared_ptr<View>& background);

// Moves the views of `order` that belong to `parent` to the bottom of its subviews, in that order.
// Only misplaced views move, so a settled pass changes nothing.
void placeManagedSubviews(View& parent, const std::vector<std::shared_ptr<View>>& order);

}  // namespace ui::detail

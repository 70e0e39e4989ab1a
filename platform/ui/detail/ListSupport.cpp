/*
 * Stateless helpers for list views. They test whether two rectangles overlap, turn index sets and
 * paths into ListChange records, schedule a batch's completion, and install or reorder subviews
 * through slots and views that the caller owns.
 */
#include "ui/detail/ListSupport.h"

#include "foundation/RunLoop.h"
#include "ui/View.h"

namespace ui {

namespace {

bool overlaps1D(double a0, double a1, double b0, double b1) {
    // An empty or inverted span counts as the point a0: [5,5] shows in [5,10) but not in [0,5).
    // Without this a row of zero height would be missed at b0.
    if (a1 <= a0) return a0 >= b0 && a0 < b1;
    return a0 < b1 && a1 > b0;
}

}  // namespace

bool showsIn(const gfx::Rect& frame, const gfx::Rect& rect) {
    return overlaps1D(frame.minX(), frame.maxX(), rect.minX(), rect.maxX()) &&
           overlaps1D(frame.minY(), frame.maxY(), rect.minY(), rect.maxY());
}

}  // namespace ui

namespace ui::detail {

std::vector<ListChange> sectionChanges(ListChange::Kind kind, const IndexSet& sections) {
    std::vector<ListChange> changes;
    for (std::size_t s : sections) changes.push_back({kind, s, 0, {}, {}});
    return changes;
}

std::vector<ListChange> rowChanges(ListChange::Kind kind, const std::vector<IndexPath>& indexPaths) {
    std::vector<ListChange> changes;
    for (const auto& p : indexPaths) changes.push_back({kind, 0, 0, p, {}});
    return changes;
}

void postCompletion(std::function<void(bool)> completion, bool consistent, bool animated, double duration) {
    if (!completion) return;
    auto run = [completion = std::move(completion), consistent] { completion(consistent); };
    // An inconsistent batch reports false without the delay, even when animated.
    if (animated && consistent)
        fnd::RunLoop::main().postAfter(duration, std::move(run));
    else
        fnd::RunLoop::main().post(std::move(run));
}

bool replaceView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot == view) return false;
    // A null view just empties the slot; adding the new view to a parent is left to the caller.
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    return true;
}

void addContentView(View& cell, std::shared_ptr<View>& slot) {
    slot = View::create(cell.bounds());
    slot->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    cell.addSubview(slot);
}

void showSelectedBackground(View& cell, const std::shared_ptr<View>& selected,
                            const std::shared_ptr<View>& background) {
    selected->setFrame(cell.bounds());
    // Index 1 is right only while the background is the bottom subview.
    std::size_t index = background && background->superview().get() == &cell ? 1 : 0;
    cell.insertSubview(selected, index);
}

void placeManagedSubviews(View& parent, const std::vector<std::shared_ptr<View>>& order) {
    // Going upwards keeps the places below i settled: with subviews [B, A, X] and order [A, B], A
    // is inserted at 0, after which B already sits at 1.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& current = parent.subviews();
        if (i < current.size() && current[i] == order[i]) continue;
        if (order[i]->superview().get() != &parent) continue;
        parent.insertSubview(order[i], i);
    }
}

}  // namespace ui::detail

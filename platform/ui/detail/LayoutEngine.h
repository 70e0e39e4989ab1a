#pragma once
// Internal: the constraint engine of one view hierarchy. It mirrors the hierarchy's constraints into a
// layout::Solver incrementally: at each solve it walks the hierarchy, and adds or removes only the
// solver constraints whose source changed (a constant, an intrinsic size, a translated frame).
//
// Every item in play has four variables: the left, top, width and height of its alignment rectangle in
// one coordinate space for the whole hierarchy (frame origins added up, bounds origins ignored, as the
// platform lays out scroll-view content). Views that translate their autoresizing masks are held to
// their frames by required constraints that follow the superview's size as the mask says; the root is
// held to its frame (or, when measuring a fitting size, only pulled towards the target size).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/layout/Solver.h"

namespace ui {
enum class AutoresizingMask : unsigned;
enum class LayoutAttribute : int;
class View;
class LayoutItem;
class LayoutConstraint;
}  // namespace ui

namespace ui::detail {

// The shares of a change of the superview's size (on one axis) that go to the leading margin and to
// the size of a view with this mask, proportional to the current lengths of the flexible parts.
std::pair<double, double> autoresizingShares(AutoresizingMask mask, bool horizontal, double lead, double size,
                                             double container);

class LayoutEngine {
  public:
    enum class Mode { Layout, Fitting };

    explicit LayoutEngine(View& root, Mode mode = Mode::Layout);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    void markDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }

    // Brings the solver up to date and solves. In layout mode, the superviews of views whose solved
    // frame differs from their frame are marked as needing layout, and guides get their frames.
    void solve();

    // The solved frame of a view that does not translate its mask, in its superview's coordinates.
    std::optional<gfx::Rect> solvedFrame(const View& view) const;

    // The content size that constraints to a scroll view's edges make, when any do (ScrollView.h).
    std::optional<gfx::Size> solvedContentSize(const View& scrollView) const;

    // Fitting mode: the size the root is pulled towards, and at which priorities.
    void setFittingTarget(gfx::Size target, double horizontalPriority, double verticalPriority);
    // Fitting mode: the solved size of the root's frame.
    gfx::Size solvedRootSize() const;

  private:
    struct ItemState;
    struct Generated;
    struct UserEntry;
    struct FoundConstraint;
    struct SyncPass;
    // Solver constraints to add once the ones that are gone have been removed.
    using Additions = std::vector<std::function<void()>>;

    // Mirrors the hierarchy into the solver, in the steps below, in their order.
    void sync();
    void collectHierarchy(SyncPass& pass);
    void collectRelevantViews(SyncPass& pass);
    void declareGenerated(View& view, SyncPass& pass);
    void declareRootFrame(View& view, ItemState& state, SyncPass& pass, const std::string& name);
    bool declareAutoresizing(View& view, ItemState& state, SyncPass& pass, const std::string& name);
    void declareIntrinsicSize(View& view, ItemState& state, SyncPass& pass, const std::string& name);
    void declareGuides(View& view, ItemState& state, SyncPass& pass, const std::string& name);
    void declareUser(const FoundConstraint& found, SyncPass& pass);
    void declareContentAreas(SyncPass& pass);
    void applyChanges(SyncPass& pass);

    void want(const void* owner, int kind, std::vector<double> numbers, std::vector<const void*> ids,
              Additions& bucket, std::function<std::vector<layout::Constraint>()> build, std::string what);
    std::optional<layout::Expression> contentEdge(ItemState& state, const std::shared_ptr<LayoutItem>& item,
                                                  LayoutAttribute attribute,
                                                  const std::shared_ptr<LayoutItem>& other,
                                                  std::vector<const void*>& ids);
    static layout::Expression attributeExpression(const ItemState& state, LayoutAttribute attribute);
    ItemState& stateFor(const std::shared_ptr<LayoutItem>& item);
    const ItemState* findState(const void* item) const;

    View& root_;
    Mode mode_;
    bool dirty_ = true;
    layout::Solver solver_;
    gfx::Size fittingTarget_;
    double fittingH_ = 50, fittingV_ = 50;
    std::unordered_map<const void*, std::unique_ptr<ItemState>> items_;
    std::map<std::pair<const void*, int>, std::unique_ptr<Generated>> generated_;  // per item and kind
    std::unordered_map<const void*, std::unique_ptr<UserEntry>> user_;
    // Views whose intrinsic height follows their width: the width of the last solve.
    std::unordered_map<const View*, double> layoutWidths_;
    std::vector<std::pair<View*, const ItemState*>> widthDependent_;
};

}  // namespace ui::detail

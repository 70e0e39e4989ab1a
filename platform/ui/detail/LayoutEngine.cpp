/*
 * Keeps a constraint solver in step with a view tree and turns solved variables back into frames,
 * content sizes and layout requests. solve() repeats sync() until text widths settle. sync() walks
 * the tree, marks entries still wanted as seen and queues new solver constraints as closures;
 * applyChanges() then drops unseen entries and runs the closures. Three maps persist between
 * passes, for items, generated groups and hierarchy constraints, and comparing their stored inputs
 * with current ones makes the update incremental. The getters read what the last solve left in the
 * variables.
 */
#include "ui/detail/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "foundation/Log.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

namespace ui::detail {

using layout::Expression;
using layout::Relation;
using layout::Variable;

// Held on the heap by items_, so references captured in queued closures survive a rehash of the
// map. The variables describe the alignment rectangle and the frame accessors add the insets back:
// with left = 10, width = 100 and insets of 2 left and 3 right, frameX is 8 and frameWidth is 105.
struct LayoutEngine::ItemState {
    std::weak_ptr<LayoutItem> item;
    Variable left, top, width, height;
    gfx::EdgeInsets insets;
    // Set by stateFor() and cleared by sync(); an item still unseen when applyChanges() runs is
    // erased.
    bool seen = false;
    // A scroll view whose edges some of its content is constrained to: its content area's size.
    std::optional<std::pair<Variable, Variable>> content;
    // True when this pass met a constraint on a content edge. The content variables stay once
    // made, so this flag, not their presence, tells whether a content size applies.
    bool contentUsed = false;

    // The left variable's identity stands for the whole item in dependency lists. A replaced
    // ItemState has new variables, so groups that compare ids see the difference and rebuild.
    const void* id() const { return left.id(); }
    // The frame origin (alignment rectangle outset by the insets), in the engine's space.
    Expression frameX() const { return Expression(left) - insets.left; }
    Expression frameY() const { return Expression(top) - insets.top; }
    Expression frameWidth() const { return Expression(width) + (insets.left + insets.right); }
    Expression frameHeight() const { return Expression(height) + (insets.top + insets.bottom); }
};

// A cached group of constraints for one owner and kind. The numbers and ids are the inputs it was
// built from; the constraints are those the solver accepted, so that removal does not ask for one
// it refused.
struct LayoutEngine::Generated {
    std::vector<double> numbers;
    std::vector<const void*> ids;
    std::vector<layout::Constraint> constraints;
    bool seen = false;
};

// The mirror of one constraint from the hierarchy. The solver constraint is kept because removal
// needs the one that was added; the added flag stays false when the solver refused it, and then
// there is nothing to remove.
struct LayoutEngine::UserEntry {
    // Weak, so the engine does not keep the constraint alive, and so that a new constraint at a
    // dead one's address is not taken for the old one.
    std::weak_ptr<LayoutConstraint> constraint;
    std::uint64_t revision = 0;
    std::vector<const void*> ids;
    layout::Constraint solverConstraint;
    bool added = false;
    bool seen = false;
};

namespace {

// Solved values are snapped to a fine grid so that exact sums stay exact (242, not 241.99999999997).
double snap(double v) {
    // The grid step is 1e-6: 241.99999997 scales to 241999999.97, rounds to 242000000 and comes
    // back as 242.
    return std::round(v * 1e6) / 1e6;
}

// Takes a LayoutItem pointer on purpose: a View or guide pointer is converted to its LayoutItem
// base before it becomes void*. With more than one base class those addresses can differ, so keys
// made straight from a derived pointer might miss entries in items_.
const void* key(const LayoutItem* item) {
    return static_cast<const void*>(item);
}

// Frames rebuilt from a center and a size may differ from the solved ones in the last bits.
bool sameFrame(const gfx::Rect& a, const gfx::Rect& b) {
    constexpr double e = 1e-6;
    return std::abs(a.origin.x - b.origin.x) < e && std::abs(a.origin.y - b.origin.y) < e &&
           std::abs(a.size.width - b.size.width) < e && std::abs(a.size.height - b.size.height) < e;
}

// The frame of a view without its transform: what layout positions.
gfx::Rect layoutFrame(const View& view) {
    // Worked from bounds and center, because a transform changes neither. A 20 by 10 view centered
    // at (50, 40) with anchor point (0.5, 0.5) gives the origin (40, 35).
    gfx::Size size = view.bounds().size;
    gfx::Point c = view.center();
    gfx::Point a = view.layer()->anchorPoint();
    return gfx::Rect(c.x - size.width * a.x, c.y - size.height * a.y, size.width, size.height);
}

Relation toSolver(LayoutRelation relation) {
    switch (relation) {
        case LayoutRelation::LessThanOrEqual:
            return Relation::LessOrEqual;
        case LayoutRelation::GreaterThanOrEqual:
            return Relation::GreaterOrEqual;
        default:
            return Relation::Equal;
    }
}

// How a change of the superview's size is shared among the flexible parts of one axis: the fractions
// that go to the leading margin and to the size, proportional to their current lengths.
std::pair<double, double> flexibleShares(bool flexLead, bool flexSize, bool flexTrail, double lead,
                                         double size, double trail) {
    // The trailing margin's share is not returned; it is whatever the two fractions leave of 1.
    // With lead 10, size 80 and trail 10, and size and trail flexible, the total is 90: lead gets
    // 0, size gets 80/90 and the trailing margin implicitly takes 10/90.
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    // Nothing is flexible, so lead and size stay as they are and the trailing margin absorbs the
    // whole change.
    if (count == 0) return {0, 0};
    double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
    // Proportions mean nothing when the flexible lengths add up to zero or less, as for a view of
    // zero width with only its width flexible. Equal shares are used instead, which also avoids
    // dividing by zero.
    if (total <= 0) return {flexLead ? 1.0 / count : 0, flexSize ? 1.0 / count : 0};
    return {flexLead ? lead / total : 0, flexSize ? size / total : 0};
}

}  // namespace

std::pair<double, double> autoresizingShares(AutoresizingMask mask, bool horizontal, double lead, double size,
                                             double container) {
    // What is left of the container after the leading margin and the size: a container of 100 with
    // lead 10 and size 80 gives 10. It is negative when the view sticks out past the far edge.
    double trail = container - lead - size;
    if (horizontal) {
        return flexibleShares(hasAny(mask, AutoresizingMask::FlexibleLeftMargin),
                              hasAny(mask, AutoresizingMask::FlexibleWidth),
                              hasAny(mask, AutoresizingMask::FlexibleRightMargin), lead, size, trail);
    }
    return flexibleShares(hasAny(mask, AutoresizingMask::FlexibleTopMargin),
                          hasAny(mask, AutoresizingMask::FlexibleHeight),
                          hasAny(mask, AutoresizingMask::FlexibleBottomMargin), lead, size, trail);
}

LayoutEngine::LayoutEngine(View& root, Mode mode) : root_(root), mode_(mode) {}

// Defined here because the maps hold unique_ptrs to types that the header only declares;
// destroying them needs the full definitions.
LayoutEngine::~LayoutEngine() = default;

// Touches no solver constraint itself. The target and both priorities are among the inputs of the
// root's generated group, so the next sync() sees the change and rebuilds that group.
void LayoutEngine::setFittingTarget(gfx::Size target, double horizontalPriority, double verticalPriority) {
    fittingTarget_ = target;
    fittingH_ = horizontalPriority;
    fittingV_ = verticalPriority;
    dirty_ = true;
}

// Finds or creates the item's variables and marks the item as in use for this pass. The reference
// stays valid until applyChanges() erases unseen items, and this call has just kept the item out
// of that set.
LayoutEngine::ItemState& LayoutEngine::stateFor(const std::shared_ptr<LayoutItem>& item) {
    auto& slot = items_[key(item.get())];
    if (slot) {
        // An expired weak pointer locks to null, which also differs from the live item. Dropping
        // the slot gives the newcomer fresh variables, so constraints built on the old ones no
        // longer match by id.
        auto current = slot->item.lock();
        if (current != item) slot.reset();  // a new item at a dead item's address
    }
    if (!slot) {
        slot = std::make_unique<ItemState>();
        slot->item = item;
        std::string name = item->layoutItemName();
        slot->left.setName(name + ".left");
        slot->top.setName(name + ".top");
        slot->width.setName(name + ".width");
        slot->height.setName(name + ".height");
    }
    slot->seen = true;
    return *slot;
}

const LayoutEngine::ItemState* LayoutEngine::findState(const void* item) const {
    auto it = items_.find(item);
    return it == items_.end() ? nullptr : it->second.get();
}

// A constraint installed in the hierarchy, with its items (alive and inside the root).
struct LayoutEngine::FoundConstraint {
    // The shared pointers keep the constraint and its items alive through the pass, so the raw
    // pointers in the referenced set and in the user_ lookup stay valid.
    std::shared_ptr<LayoutConstraint> constraint;
    std::shared_ptr<LayoutItem> first, second;
};

// What one sync gathers as it walks: the hierarchy and its constraints, the views in play, and the
// solver constraints to add once what is gone has been removed (required first, then the hierarchy's
// constraints, then the intrinsic sizes).
struct LayoutEngine::SyncPass {
    // Parents must come first because declareAutoresizing() looks up the superview's state, which
    // exists only after the superview has been declared.
    std::vector<View*> views;  // parents first
    std::vector<FoundConstraint> found;
    std::unordered_set<const LayoutItem*> referenced;
    std::unordered_set<const View*> relevant;
    Additions addRequired, addUser, addIntrinsic;
};

// Both collecting steps come first, since declaring a view depends on whether any constraint
// refers to it or to something below it. Hierarchy constraints are declared before content areas
// because declareUser() is what discovers that a content area is in use.
void LayoutEngine::sync() {
    SyncPass pass;
    collectHierarchy(pass);
    collectRelevantViews(pass);
    // Everything known is unseen until this pass declares it again; what stays unseen goes.
    for (auto& [k, state] : items_) {
        state->seen = false;
        state->contentUsed = false;
    }
    for (auto& [k, g] : generated_) g->seen = false;
    for (auto& [k, u] : user_) u->seen = false;
    // These are raw pointers to views and states of the previous pass, so they are dropped before
    // applyChanges() can erase what they point to. declareIntrinsicSize() fills the list again.
    widthDependent_.clear();

    for (View* v : pass.views) declareGenerated(*v, pass);
    for (const auto& f : pass.found) declareUser(f, pass);
    declareContentAreas(pass);
    applyChanges(pass);
}

// 1. The hierarchy, parents first, and the constraints installed in it whose items are alive and in it.
void LayoutEngine::collectHierarchy(SyncPass& pass) {
    std::vector<View*> stack{&root_};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        pass.views.push_back(v);
        // Pushed in reverse so that the first subview is popped first: the result is a depth-first
        // walk with siblings in their own order.
        for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it) stack.push_back(it->get());
    }
    auto inScope = [&](const LayoutItem& item) {
        View* owner = item.layoutOwningView();
        return owner && owner->isDescendantOfView(&root_);
    };
    for (View* v : pass.views) {
        for (const auto& c : v->constraints_) {
            auto first = c->firstItem();
            auto second = c->secondItem();
            // A missing second item is fine for a constraint that never had one, such as a fixed
            // width. The flag tells that case from a second item that has been destroyed.
            if (!first || (c->hasSecondItem_ && !second)) continue;  // an item is gone
            if (!inScope(*first) || (second && !inScope(*second))) continue;
            // Must run before the shared pointers are moved into the found entry below, after
            // which both are empty.
            pass.referenced.insert(first.get());
            if (second) pass.referenced.insert(second.get());
            pass.found.push_back(FoundConstraint{c, std::move(first), std::move(second)});
        }
    }
}

// 2. The views in play: those laid out by constraints, those constraints refer to, and their ancestors
// (positions add up along the chain).
void LayoutEngine::collectRelevantViews(SyncPass& pass) {
    // Marks a view and its ancestors up to the root. It stops at a view that is already marked,
    // since the ancestors of that one were marked with it, so shared chains are walked once.
    auto markChain = [&](View* v) {
        while (v && pass.relevant.insert(v).second && v != &root_) v = v->superview_.lock().get();
    };
    for (View* v : pass.views) {
        if (v != &root_ && !v->translatesAutoresizingMask_) markChain(v);
    }
    for (const LayoutItem* item : pass.referenced) markChain(item->layoutOwningView());
    // In layout mode with no constraints in play the set stays empty: no view gets variables and
    // the pass just clears out what was there. Fitting mode needs the root in any case, because
    // its size is the answer.
    if (mode_ == Mode::Fitting || !pass.relevant.empty()) pass.relevant.insert(&root_);
}

// Declares a generated group; rebuilds it only when its inputs changed.
void LayoutEngine::want(const void* owner, int kind, std::vector<double> numbers,
                        std::vector<const void*> ids, Additions& bucket,
                        std::function<std::vector<layout::Constraint>()> build, std::string what) {
    // The kind keeps the groups of one owner apart: 0 root frame, 1 autoresizing, 2 intrinsic
    // width, 3 intrinsic height, 4 layout guide, 5 content area. Call this at most once per owner
    // and kind in a pass, since a second call with other inputs would destroy the group that the
    // first queued closure points to.
    auto& slot = generated_[{owner, kind}];
    if (slot && slot->numbers == numbers && slot->ids == ids) {
        slot->seen = true;
        return;
    }
    if (slot) {
        // The outdated constraints leave at once while their replacements wait in the bucket, so
        // old and new values, say a width of 100 and one of 120, are never in the solver together.
        for (const auto& c : slot->constraints) solver_.removeConstraint(c);
    }
    slot = std::make_unique<Generated>();
    slot->numbers = std::move(numbers);
    slot->ids = std::move(ids);
    slot->seen = true;
    Generated* g = slot.get();
    // Runs in applyChanges(). The raw pointer to the group is valid there because the group was
    // just marked seen, and the build closure may capture item states by reference for the same
    // reason.
    bucket.push_back([this, g, build = std::move(build), what = std::move(what)] {
        for (auto& c : build()) {
            if (solver_.addConstraint(c)) {
                g->constraints.push_back(c);
            } else if (c.isRequired()) {
                // Reported for required constraints alone; a refused optional one is left out
                // silently.
                VLOG_ERROR("Unable to satisfy the ", what, " together with the other required constraints; ",
                           "leaving it out");
            }
        }
    });
}

// 3. A view's variables and generated constraints: its frame (the root's, or the one its mask
// translates), its intrinsic size, and the guides constraints refer to. Parents come first.
void LayoutEngine::declareGenerated(View& v, SyncPass& pass) {
    // Read again by solve() to decide which views to compare with their solved frames, so it is
    // written for views out of play too.
    v.inEngine_ = pass.relevant.count(&v) > 0;
    if (!v.inEngine_) return;
    auto shared = v.weak_from_this().lock();
    if (!shared) return;
    ItemState& st = stateFor(shared);
    // Refreshed before anything is declared, as the frame expressions read the insets when the
    // closures run. Groups built on frame expressions therefore list the insets among their
    // inputs.
    st.insets = v.alignmentRectInsets();
    std::string name = v.layoutItemName();

    if (&v == &root_) {
        declareRootFrame(v, st, pass, name);
    } else if (v.translatesAutoresizingMask_) {
        if (!declareAutoresizing(v, st, pass, name)) return;
    }
    // A view that translates its mask already has its size fixed by declareAutoresizing(), so its
    // intrinsic size would have no say. The root being fitted is the exception: its size is open
    // and its own content must count.
    if (!v.translatesAutoresizingMask_ || (&v == &root_ && mode_ == Mode::Fitting))
        declareIntrinsicSize(v, st, pass, name);
    declareGuides(v, st, pass, name);
}

void LayoutEngine::declareRootFrame(View& v, ItemState& st, SyncPass& pass, const std::string& name) {
    const gfx::EdgeInsets in = st.insets;
    if (mode_ == Mode::Layout) {
        gfx::Rect f = layoutFrame(v);
        // Four equalities pin the root, so the rest of the tree is solved within its present
        // frame. A moved or resized root changes the numbers and the group is rebuilt.
        want(
            key(&v), 0,
            {f.origin.x, f.origin.y, f.size.width, f.size.height, in.top, in.left, in.bottom, in.right},
            {st.id()}, pass.addRequired,
            [&st, f] {
                return std::vector<layout::Constraint>{
                    {st.frameX(), Relation::Equal, Expression(f.origin.x)},
                    {st.frameY(), Relation::Equal, Expression(f.origin.y)},
                    {st.frameWidth(), Relation::Equal, Expression(f.size.width)},
                    {st.frameHeight(), Relation::Equal, Expression(f.size.height)},
                };
            },
            "frame of the root " + name);
    } else {
        gfx::Size t = fittingTarget_;
        double hp = fittingH_, vp = fittingV_;
        // The position is fixed at zero while width and height carry the caller's priorities, so
        // stronger constraints inside the tree can push the size away from the target.
        // solvedRootSize() reads the result.
        want(
            key(&v), 0, {t.width, t.height, hp, vp, in.top, in.left, in.bottom, in.right}, {st.id()},
            pass.addRequired,
            [&st, t, hp, vp] {
                return std::vector<layout::Constraint>{
                    {st.frameX(), Relation::Equal, Expression(0)},
                    {st.frameY(), Relation::Equal, Expression(0)},
                    {st.frameWidth(), Relation::Equal, Expression(t.width), hp},
                    {st.frameHeight(), Relation::Equal, Expression(t.height), vp},
                };
            },
            "fitting size of " + name);
    }
}

// False when the superview has no variables (the view then takes no further part in this sync).
bool LayoutEngine::declareAutoresizing(View& v, ItemState& st, SyncPass& pass, const std::string& name) {
    View* parent = v.superview_.lock().get();
    const ItemState* ps = parent ? findState(key(parent)) : nullptr;
    if (!ps) return false;
    const gfx::EdgeInsets in = st.insets;
    gfx::Rect f = layoutFrame(v);
    gfx::Size container = parent->bounds_.size;
    AutoresizingMask mask = v.autoresizingMask_;
    // Plain variables, not structured bindings: C++20 lets a lambda capture bindings, clang 14 not.
    const auto sharesX = autoresizingShares(mask, true, f.origin.x, f.size.width, container.width);
    const auto sharesY = autoresizingShares(mask, false, f.origin.y, f.size.height, container.height);
    const double shareX = sharesX.first, shareW = sharesX.second;
    const double shareY = sharesY.first, shareH = sharesY.second;
    want(
        key(&v), 1,
        {f.origin.x, f.origin.y, f.size.width, f.size.height, container.width, container.height,
         double(static_cast<unsigned>(mask)), in.top, in.left, in.bottom, in.right, ps->insets.top,
         ps->insets.left, ps->insets.bottom, ps->insets.right},
        {st.id(), ps->id()}, pass.addRequired,
        [&st, ps, f, container, shareX, shareW, shareY, shareH] {
            // frame.x == x0 + shareX * (superview width - its width now), and likewise.
            Expression dw = ps->frameWidth() - container.width;
            Expression dh = ps->frameHeight() - container.height;
            return std::vector<layout::Constraint>{
                {st.frameX() - ps->frameX(), Relation::Equal, dw * shareX + f.origin.x},
                {st.frameWidth(), Relation::Equal, dw * shareW + f.size.width},
                {st.frameY() - ps->frameY(), Relation::Equal, dh * shareY + f.origin.y},
                {st.frameHeight(), Relation::Equal, dh * shareH + f.size.height},
            };
        },
        "autoresizing-mask constraints of " + name);
    return true;
}

void LayoutEngine::declareIntrinsicSize(View& v, ItemState& st, SyncPass& pass, const std::string& name) {
    // Filled once and reused on later passes until something empties it, which spares measuring
    // the view on every sync.
    if (!v.cachedIntrinsicSize_) v.cachedIntrinsicSize_ = v.intrinsicContentSize();
    gfx::Size size = *v.cachedIntrinsicSize_;
    // A negative length means the view has no natural size on that axis, so no constraint is made
    // and a group left from before goes as unseen.
    if (size.width >= 0) {
        double hug = v.huggingH_, resist = v.compressionH_, w = size.width;
        // Two inequalities instead of one equality, so growing and shrinking can be resisted with
        // different strength. For a natural width of 60 they are width <= 60 at the hugging
        // priority and width >= 60 at the compression priority.
        want(
            key(&v), 2, {w, hug, resist}, {st.id()}, pass.addIntrinsic,
            [&st, w, hug, resist] {
                return std::vector<layout::Constraint>{
                    {Expression(st.width), Relation::LessOrEqual, Expression(w), hug},
                    {Expression(st.width), Relation::GreaterOrEqual, Expression(w), resist},
                };
            },
            "intrinsic width of " + name);
    }
    // Uses the width that solve() stored in the previous round; before any is known, the height
    // from the intrinsic size serves as a first guess. The change is made to a local copy, so the
    // cached size is not tied to one width.
    if (v.intrinsicHeightDependsOnWidth()) {
        widthDependent_.emplace_back(&v, &st);
        auto known = layoutWidths_.find(&v);
        if (known != layoutWidths_.end()) size.height = v.intrinsicHeightForWidth(known->second);
    }
    if (size.height >= 0) {
        double hug = v.huggingV_, resist = v.compressionV_, h = size.height;
        want(
            key(&v), 3, {h, hug, resist}, {st.id()}, pass.addIntrinsic,
            [&st, h, hug, resist] {
                return std::vector<layout::Constraint>{
                    {Expression(st.height), Relation::LessOrEqual, Expression(h), hug},
                    {Expression(st.height), Relation::GreaterOrEqual, Expression(h), resist},
                };
            },
            "intrinsic height of " + name);
    }
}

// Guides that constraints refer to; top and bottom guides keep to their owner's edges.
void LayoutEngine::declareGuides(View& v, ItemState& st, SyncPass& pass, const std::string& name) {
    const gfx::EdgeInsets in = st.insets;
    for (const auto& guide : v.layoutGuides_) {
        if (!pass.referenced.count(guide.get())) continue;
        ItemState& gs = stateFor(guide);
        // A custom guide just needs its variables; its place comes from the constraints that refer
        // to it.
        if (guide->kind() == LayoutGuide::Kind::Custom) continue;
        bool top = guide->kind() == LayoutGuide::Kind::Top;
        double length = guide->length();
        want(
            key(guide.get()), 4, {top ? 1.0 : 0.0, length, in.top, in.left, in.bottom, in.right},
            {gs.id(), st.id()}, pass.addRequired,
            [&gs, &st, top, length] {
                std::vector<layout::Constraint> out{
                    {Expression(gs.left), Relation::Equal, st.frameX()},
                    {Expression(gs.width), Relation::Equal, st.frameWidth()},
                    {Expression(gs.height), Relation::Equal, Expression(length)},
                };
                if (top) {
                    out.push_back({Expression(gs.top), Relation::Equal, st.frameY()});
                } else {
                    // Bound by its lower edge: with an owner whose frame runs from 0 to 600 and a
                    // length of 50, the guide's top comes out at 550.
                    out.push_back(
                        {Expression(gs.top) + gs.height, Relation::Equal, st.frameY() + st.frameHeight()});
                }
                return out;
            },
            "layout guide of " + name);
    }
}

// Edges are those of the alignment rectangle, not the frame. Leading and trailing are plain
// synonyms of left and right here, and an attribute outside the list contributes the constant 0.
Expression LayoutEngine::attributeExpression(const ItemState& s, LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
            return Expression(s.left);
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
            return Expression(s.left) + s.width;
        case LayoutAttribute::Top:
            return Expression(s.top);
        case LayoutAttribute::Bottom:
            return Expression(s.top) + s.height;
        case LayoutAttribute::Width:
            return Expression(s.width);
        case LayoutAttribute::Height:
            return Expression(s.height);
        case LayoutAttribute::CenterX:
            return Expression(s.left) + s.width * 0.5;
        case LayoutAttribute::CenterY:
            return Expression(s.top) + s.height * 0.5;
        default:
            return Expression(0);
    }
}

// An edge of a scroll view constrained with a view inside it is an edge of its content area: the
// expression for that edge, with the content area's variable added to `ids`; nothing for other edges.
std::optional<Expression> LayoutEngine::contentEdge(ItemState& s, const std::shared_ptr<LayoutItem>& item,
                                                    LayoutAttribute a,
                                                    const std::shared_ptr<LayoutItem>& other,
                                                    std::vector<const void*>& ids) {
    // Called for either side of a constraint. A result means that the edge belongs to the content
    // area; otherwise declareUser() falls back to attributeExpression(), which gives the scroll
    // view's own edge.
    if (!other) return std::nullopt;
    auto* scroll = dynamic_cast<ScrollView*>(item->asView());
    if (!scroll || !scroll->sizesContentFromConstraints()) return std::nullopt;
    View* inside = other->layoutOwningView();
    if (!inside || inside == scroll || !inside->isDescendantOfView(scroll)) return std::nullopt;
    if (other->asLayoutGuide() && inside == scroll) return std::nullopt;
    bool horizontal = a == LayoutAttribute::Right || a == LayoutAttribute::Trailing;
    bool vertical = a == LayoutAttribute::Bottom;
    if (!horizontal && !vertical && a != LayoutAttribute::Left && a != LayoutAttribute::Leading &&
        a != LayoutAttribute::Top)
        return std::nullopt;
    // Both variables are made together, so the id of the width one can stand for the pair in
    // dependency lists.
    if (!s.content) {
        s.content.emplace();
        s.content->first.setName(item->layoutItemName() + ".contentWidth");
        s.content->second.setName(item->layoutItemName() + ".contentHeight");
    }
    s.contentUsed = true;
    // Recording the id makes the constraint's inputs differ when the same edge switches between
    // the scroll view's own edge and its content edge, which forces declareUser() to rebuild it.
    ids.push_back(s.content->first.id());
    // The far edge is the near edge plus the content size. If a view 200 wide starts 10 after the
    // scroll view's left and its right equals the scroll view's right, the content width solves to
    // 210.
    if (horizontal) return Expression(s.left) + s.content->first;
    if (vertical) return Expression(s.top) + s.content->second;
    return a == LayoutAttribute::Top ? Expression(s.top) : Expression(s.left);
}

// 4. A constraint of the hierarchy, kept when neither it nor its items changed.
void LayoutEngine::declareUser(const FoundConstraint& f, SyncPass& pass) {
    ItemState& s1 = stateFor(f.first);
    ItemState* s2 = f.second ? &stateFor(f.second) : nullptr;
    LayoutConstraint* c = f.constraint.get();
    std::vector<const void*> ids{s1.id(), s2 ? s2->id() : nullptr};
    auto& slot = user_[c];

    auto side = [&](ItemState& s, const std::shared_ptr<LayoutItem>& item, LayoutAttribute a,
                    const std::shared_ptr<LayoutItem>& other) {
        if (auto edge = contentEdge(s, item, a, other, ids)) return *edge;
        return attributeExpression(s, a);
    };
    // Both sides are worked out before the check for changes, even for a constraint that will be
    // kept: contentEdge() completes the ids compared below and marks the content area as used.
    // Returning sooner would let the content area be dropped as unused.
    Expression lhs = side(s1, f.first, c->firstAttribute(), f.second);
    // For example, half of another item's width plus 8 gives 108 when that width is 200. Without a
    // second item the right side is the constant alone.
    Expression rhs = s2 ? side(*s2, f.second, c->secondAttribute(), f.first) * c->multiplier() + c->constant()
                        : Expression(c->constant());
    if (slot && slot->ids == ids && slot->constraint.lock() == f.constraint &&
        slot->revision == c->revision()) {
        slot->seen = true;
        return;
    }
    if (slot && slot->added) solver_.removeConstraint(slot->solverConstraint);
    slot = std::make_unique<UserEntry>();
    slot->constraint = f.constraint;
    slot->revision = c->revision();
    slot->ids = ids;
    slot->seen = true;
    slot->solverConstraint = layout::Constraint(lhs, toSolver(c->relation()), rhs, c->priority());
    UserEntry* entry = slot.get();
    pass.addUser.push_back([this, entry, constraint = f.constraint] {
        if (solver_.addConstraint(entry->solverConstraint)) {
            entry->added = true;
        } else {
            // The entry stays in user_ with its added flag false, so a later removal skips the
            // solver.
            VLOG_ERROR("Unable to simultaneously satisfy constraints; breaking ", constraint->description());
        }
    });
}

// Content areas: an axis that no edge constraint decides is 0.
void LayoutEngine::declareContentAreas(SyncPass& pass) {
    for (auto& [k, state] : items_) {
        if (!state->seen || !state->contentUsed) continue;
        ItemState* st = state.get();
        // The equalities to 0 are weak, at priority 1.0, so that edge constraints can override
        // them. There are no numbers to compare; the group is rebuilt when the scroll view gets
        // new content variables.
        want(
            k, 5, {}, {st->content->first.id()}, pass.addIntrinsic,
            [st] {
                return std::vector<layout::Constraint>{
                    {Expression(st->content->first), Relation::Equal, Expression(0), 1.0},
                    {Expression(st->content->second), Relation::Equal, Expression(0), 1.0},
                };
            },
            "content area");
    }
}

// 5. Out with what is gone, then in with what is new: required first, then the hierarchy's
// constraints, then the intrinsic sizes.
void LayoutEngine::applyChanges(SyncPass& pass) {
    // Constraints leave the solver before item states are erased, and the closures run after both.
    // The states they refer to were marked seen in this pass and so are still there.
    for (auto it = user_.begin(); it != user_.end();) {
        if (!it->second->seen) {
            if (it->second->added) solver_.removeConstraint(it->second->solverConstraint);
            it = user_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = generated_.begin(); it != generated_.end();) {
        if (!it->second->seen) {
            for (const auto& c : it->second->constraints) solver_.removeConstraint(c);
            it = generated_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = items_.begin(); it != items_.end();) {
        it = it->second->seen ? std::next(it) : items_.erase(it);
    }
    // Required generated constraints go in first, so when a required constraint of the hierarchy
    // contradicts a frame, it is the hierarchy's constraint that the solver meets second and may
    // refuse.
    for (auto& add : pass.addRequired) add();
    for (auto& add : pass.addUser) add();
    for (auto& add : pass.addIntrinsic) add();
    solver_.updateVariables();
}

void LayoutEngine::solve() {
    // Wrapping text: solve, give each such view the height for its solved width, and solve again
    // until the widths settle. Greedy wrapping at a narrower width that still holds every line keeps
    // the same lines, so this ends after two or three rounds; the bound is a guard.
    constexpr int kMaxRounds = 8;
    for (int round = 0; round < kMaxRounds; ++round) {
        sync();
        bool changed = false;
        std::unordered_map<const View*, double> widths;
        // Without such views the list is empty, nothing counts as changed and one round is enough.
        // Otherwise the first round finds, say, a width of 100, the second solves with the height
        // for 100, and the loop ends if the width is still 100.
        for (auto [view, state] : widthDependent_) {
            double width = snap(state->frameWidth().value());
            widths[view] = width;
            auto known = layoutWidths_.find(view);
            if (known == layoutWidths_.end() || std::abs(known->second - width) > 1e-6) changed = true;
        }
        // Replaced as a whole, so views that are gone or no longer depend on their width leave no
        // entry behind.
        layoutWidths_ = std::move(widths);
        if (!changed) break;
    }
    dirty_ = false;
    // A fitting engine only measures, so it asks no view for layout and leaves guide frames alone.
    if (mode_ != Mode::Layout) return;

    // Views whose solved frame differs get laid out by their superview.
    std::vector<View*> stack{&root_};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        for (const auto& sub : v->subviews_) stack.push_back(sub.get());
        if (auto size = solvedContentSize(*v)) {
            // The cast holds because a content size exists only where contentEdge() has found a
            // ScrollView.
            auto* scroll = static_cast<ScrollView*>(v);
            gfx::Size now = scroll->contentSize();
            if (std::abs(now.width - size->width) > 1e-6 || std::abs(now.height - size->height) > 1e-6)
                v->setNeedsLayout();
        }
        if (v != &root_ && v->inEngine_ && !v->translatesAutoresizingMask_) {
            auto solved = solvedFrame(*v);
            if (solved && !sameFrame(*solved, layoutFrame(*v))) {
                // The request goes to the superview, since it is the one that positions its
                // subviews.
                if (auto parent = v->superview()) parent->setNeedsLayout();
            }
        }
        for (const auto& guide : v->layoutGuides_) {
            gfx::Size size = v->bounds_.size;
            const ItemState* gs = findState(key(guide.get()));
            const ItemState* os = findState(key(v));
            if (gs && os) {
                // Both positions are in the engine's common space, so subtracting the owner's
                // frame origin gives coordinates relative to the owner. When guide or owner has no
                // variables, top and bottom guides are placed from the bounds below, and a custom
                // guide keeps the frame it had.
                guide->layoutFrame_ = gfx::Rect(snap(gs->left.value() - os->frameX().value()),
                                                snap(gs->top.value() - os->frameY().value()),
                                                snap(gs->width.value()), snap(gs->height.value()));
            } else if (guide->kind() == LayoutGuide::Kind::Top) {
                guide->layoutFrame_ = gfx::Rect(0, 0, size.width, guide->length());
            } else if (guide->kind() == LayoutGuide::Kind::Bottom) {
                guide->layoutFrame_ =
                    gfx::Rect(0, size.height - guide->length(), size.width, guide->length());
            }
        }
    }
}

// Subtracts the superview's frame origin from the view's: 30 in the common space inside a
// superview at 20 gives 10. Empty for the root, and when the view or its superview had no part in
// the last sync.
std::optional<gfx::Rect> LayoutEngine::solvedFrame(const View& view) const {
    if (&view == &root_) return std::nullopt;
    const ItemState* st = findState(key(&view));
    auto parent = view.superview();
    const ItemState* ps = parent ? findState(key(parent.get())) : nullptr;
    if (!st || !ps) return std::nullopt;
    return gfx::Rect(snap(st->frameX().value() - ps->frameX().value()),
                     snap(st->frameY().value() - ps->frameY().value()), snap(st->frameWidth().value()),
                     snap(st->frameHeight().value()));
}

std::optional<gfx::Size> LayoutEngine::solvedContentSize(const View& scrollView) const {
    const ItemState* st = findState(key(&scrollView));
    if (!st || !st->contentUsed) return std::nullopt;
    // Clamped at zero, because constraints can place the far content edge before the near one and
    // a content size must not be negative.
    return gfx::Size{std::max(0.0, snap(st->content->first.value())),
                     std::max(0.0, snap(st->content->second.value()))};
}

gfx::Size LayoutEngine::solvedRootSize() const {
    const ItemState* st = findState(key(&root_));
    // The root has no variables before the first solve, or in layout mode when no constraint is in
    // play; its current size is the answer then.
    if (!st) return root_.bounds().size;
    return gfx::Size{snap(st->frameWidth().value()), snap(st->frameHeight().value())};
}

}  // namespace ui::detail

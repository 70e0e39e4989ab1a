/*
 * Keeps a tree of rectangles in step with a parallel tree of layers, and lays it out, hit-tests it
 * and draws it. A view owns its subviews and its layer, and superview_ points back weakly. The
 * root holds the one layout engine for its hierarchy. A change to constraints sets flags and marks
 * that engine dirty; layoutIfNeeded later updates constraints, solves, and lays out from the
 * topmost flagged ancestor down. In a window that pass is posted to the run loop; elsewhere it
 * must be asked for. Moving a view runs hooks before and after the links change, so the order of
 * steps there matters.
 */
#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "graphics/DrawingContext.h"
#include "ui/Layer.h"
#include "ui/Render.h"
#include "ui/ScreenUpdates.h"
#include "ui/ViewController.h"
#include "ui/detail/AnimationSupport.h"
#include "ui/detail/ControllerInternal.h"
#include "ui/detail/LayoutEngine.h"
#include "ui/detail/Outline.h"

namespace ui {

namespace {

std::string viewNumber(double d) {
    // Negative zero compares equal to zero, so it is replaced by plain 0.0 and a description does
    // not show "-0".
    return fnd::numberString(d == 0 ? 0.0 : d);
}

}  // namespace

// ---- Creation ----

View::View() : layer_(std::make_shared<Layer>()) {
    // A raw back pointer: the layer is shared and may outlive the view, so the destructor has to
    // clear it.
    layer_->view_ = this;
}

// Subviews held elsewhere live on as roots of their own, so their link to this view is cut as well
// as the layer's. No hooks run here.
View::~View() {
    if (layer_) layer_->view_ = nullptr;
    for (const auto& sub : subviews_) {
        if (sub) sub->superview_.reset();
    }
}

std::shared_ptr<View> View::create(const gfx::Rect& frame) {
    return create<View>(frame);
}

void View::initWithFrame(const gfx::Rect& frame) {
    setFrame(frame);
}

void View::initWithCoder() {}

void View::awakeFromNib() {}

std::string View::layoutItemName() const {
    if (!accessibilityIdentifier_.empty()) return accessibilityIdentifier_;
    return className();
}

// ---- Geometry ----

// The center is the layer's position: the anchor point of the bounds (the middle unless the layer's
// anchor point was moved) sits there, and the transform applies about it.
gfx::Rect View::frame() const {
    // Derived, not stored. With bounds of 100 by 40, the anchor in the middle and center (70, 50),
    // local is (-50, -20, 100, 40) and the frame is (20, 30, 100, 40). The origin of the bounds
    // plays no part, so scrolling the content leaves the frame alone.
    double w = bounds_.size.width, h = bounds_.size.height;
    gfx::Point a = layer_->anchorPoint();
    gfx::Rect local(-a.x * w, -a.y * h, w, h);
    if (!transform_.isIdentity()) local = transform_.apply(local);
    return local.offsetBy(center_.x, center_.y);
}

// Works back from a frame to a center and a bounds size, the two values that are stored; frame()
// computes the rectangle again from them.
void View::setFrame(const gfx::Rect& newFrame) {
    threadChecker_.check("ui::View::setFrame");
    gfx::Rect f = newFrame.standardized();
    if (f.isNull()) return;
    // Recorded while the old frame can still be computed, that is, before the center and the
    // bounds change.
    recordChange("frame", frame(), f);
    gfx::Size size = f.size;
    gfx::Point a = layer_->anchorPoint();
    gfx::Point c{f.minX() + a.x * f.width(), f.minY() + a.y * f.height()};
    if (!transform_.isIdentity()) {
        // frame() applies the transform's translation on top of the center, so it is taken out
        // here; otherwise it would count twice.
        c.x -= transform_.tx;
        c.y -= transform_.ty;
        if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
            // Undoes the scale: a frame 200 wide under a horizontal scale of 2 gives bounds 100
            // wide. The zero checks above keep the division defined.
            size = gfx::Size{f.size.width / std::abs(transform_.a), f.size.height / std::abs(transform_.d)};
        } else {
            size = bounds_.size;  // a rotated frame says nothing exact about the size
        }
    }
    // The change was recorded once as "frame"; the flag stops setCenter and setBounds from
    // recording it again as two more changes. The origin of the bounds is kept, and with it the
    // scroll position.
    inSetFrame_ = true;
    setCenter(c);
    setBounds(gfx::Rect(bounds_.origin, size));
    inSetFrame_ = false;
}

void View::setBounds(const gfx::Rect& bounds) {
    if (!inSetFrame_) recordChange("bounds", bounds_, bounds);
    if (bounds == bounds_) return;
    // Taken before the assignment, because the autoresizing of subviews works from the difference
    // between the old and the new size.
    gfx::Size oldSize = bounds_.size;
    bounds_ = bounds;
    // A change of origin alone moves the content without changing any subview's frame, so it asks
    // for no layout here and leaves the engine alone.
    if (oldSize != bounds_.size) {
        setNeedsLayout();
        if (contentMode_ == ContentMode::Redraw) setNeedsDisplay();
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
        // The root and translating views are held to their frames in the engine.
        if (inEngine_ && (translatesAutoresizingMask_ || superview_.expired())) engineChanged();
    }
}

// Subviews are placed in this view's own bounds, so moving the center needs no layout of them;
// only an engine that holds this view to its frame has to hear of it.
void View::setCenter(gfx::Point center) {
    if (!inSetFrame_) recordChange("center", center_, center);
    if (center == center_) return;
    center_ = center;
    if (inEngine_ && (translatesAutoresizingMask_ || superview_.expired())) engineChanged();
}

// Leaves center and bounds as they are, so frame() gives a different rectangle afterwards, while
// layout, which works on center and bounds, sees no change.
void View::setTransform(const gfx::AffineTransform& transform) {
    recordChange("transform", transform_, transform);
    transform_ = transform;
}

gfx::Rect View::alignmentRectForFrame(const gfx::Rect& frame) const {
    return frame.inset(alignmentRectInsets());
}

gfx::Rect View::frameForAlignmentRect(const gfx::Rect& rect) const {
    gfx::EdgeInsets in = alignmentRectInsets();
    // The inverse of alignmentRectForFrame. With insets of top 1, left 2, bottom 3 and right 2,
    // the rectangle (10, 10, 50, 20) grows to (8, 9, 54, 24).
    return gfx::Rect(rect.origin.x - in.left, rect.origin.y - in.top, rect.size.width + in.left + in.right,
                     rect.size.height + in.top + in.bottom);
}

// ---- Appearance ----

void View::setAlpha(double alpha) {
    recordChange("alpha", alpha_, alpha);
    alpha_ = alpha;
}

void View::setHidden(bool hidden) {
    if (hidden != hidden_) setScreenNeedsUpdate();
    hidden_ = hidden;
}

void View::setBackgroundColor(std::optional<gfx::Color> color) {
    recordChange("backgroundColor", toAnimatable(backgroundColor_), toAnimatable(color));
    backgroundColor_ = color;
}

gfx::Color View::defaultTintColor() {
    return gfx::Color::fromRGB255(0, 122, 255);
}

gfx::Color View::tintColor() const {
    // The nearest colour set on the way up wins, beginning with the view's own; the default
    // applies when no view up to the root has one.
    for (const View* v = this; v;) {
        if (v->tintColor_) return *v->tintColor_;
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return defaultTintColor();
}

void View::setTintColor(std::optional<gfx::Color> color) {
    gfx::Color before = tintColor();
    tintColor_ = color;
    // Compares the colours in effect, not the stored ones: setting a view explicitly to the colour
    // it already inherits notifies no one.
    if (tintColor() != before) {
        setScreenNeedsUpdate();
        notifyTintChange();
    }
}

void View::notifyTintChange() {
    tintColorDidChange();
    // A copy, because tintColorDidChange can be overridden and may add or remove subviews during
    // the walk.
    auto subviews = subviews_;
    for (const auto& sub : subviews) {
        // A subview with its own colour shields its whole subtree, since nothing below it inherits
        // the colour that changed.
        if (!sub->tintColor_) sub->notifyTintChange();
    }
}

void View::setClipsToBounds(bool clips) {
    if (clips != clipsToBounds_) setScreenNeedsUpdate();
    clipsToBounds_ = clips;
}

void View::setUserInteractionEnabled(bool enabled) {
    userInteractionEnabled_ = enabled;
}

void View::setContentMode(ContentMode mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    setScreenNeedsUpdate();
    if (mode == ContentMode::Redraw) setNeedsDisplay();
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Depth first, with the view itself before its subviews and back subviews before front ones,
    // so the first match in that order wins when tags repeat.
    if (tag_ == tag) return weak_from_this().lock();
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// ---- Hierarchy ----

namespace {
// The root of the view's hierarchy, typed as the view is (const or not).
template <class V>
std::shared_ptr<V> rootOf(V& view) {
    // Empty for a view that no shared_ptr holds and that has no superview; callers check for that.
    // With a superview, the loop replaces it with the topmost one.
    std::shared_ptr<V> root = view.weak_from_this().lock();
    for (auto parent = view.superview(); parent; parent = parent->superview()) root = parent;
    return root;
}
template <class V>
std::shared_ptr<V> rootWindowOf(V& view) {
    auto root = rootOf(view);
    // A hierarchy counts as being in a window only when its root is one, so a detached tree gives
    // null.
    return root && root->isWindow() ? root : nullptr;
}
}  // namespace

std::shared_ptr<View> View::rootView() {
    return rootOf(*this);
}

std::shared_ptr<const View> View::rootView() const {
    return rootOf(*this);
}

std::shared_ptr<View> View::window() {
    return rootWindowOf(*this);
}

std::shared_ptr<const View> View::window() const {
    return rootWindowOf(*this);
}

bool View::isDescendantOfView(const View* view) const {
    if (!view) return false;
    // The walk starts at the view itself, so a view counts as its own descendant. addConstraint
    // relies on this to accept constraints on the view that holds them.
    for (const View* v = this; v;) {
        if (v == view) return true;
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    // For a view that is already a subview the index is one past the end; insertSubviewAt lowers
    // it by one, and the view ends up in front.
    insertSubviewAt(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    insertSubviewAt(view, index);
}

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view,
                                     const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) {
        // An unknown sibling does not lose the view: it is still added, in front of the others.
        VLOG_ERROR("insertSubviewAboveSubview: the sibling is not a subview");
        addSubview(view);
        return;
    }
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin()) + 1;
    if (view && view->superview().get() == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own < it) --index;
    }
    insertSubviewAt(view, index);
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view,
                                     const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) {
        VLOG_ERROR("insertSubviewBelowSubview: the sibling is not a subview");
        addSubview(view);
        return;
    }
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin());
    if (view && view->superview().get() == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own < it) --index;
    }
    insertSubviewAt(view, index);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    if (!view || view->superview().get() != this) return;
    // The superview check above means there is at least one subview, so the subtraction cannot
    // wrap around.
    reorderSubview(view, subviews_.size() - 1);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    if (!view || view->superview().get() != this) return;
    reorderSubview(view, 0);
}

void View::exchangeSubviewAtIndex(std::size_t index1, std::size_t index2) {
    if (index1 >= subviews_.size() || index2 >= subviews_.size() || index1 == index2) return;
    std::swap(subviews_[index1], subviews_[index2]);
    // Two moves put the layers right: exchanging the first and third of A, B, C, D gives C, B, A,
    // D, and each moved layer then goes just below the layer of the subview after it.
    syncSublayerOrder(subviews_[index1]);
    syncSublayerOrder(subviews_[index2]);
}

// The index counts positions after the view has been taken out, and anything past the end means
// the front.
void View::reorderSubview(const std::shared_ptr<View>& view, std::size_t index) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // The argument may refer to an element of subviews_ itself, and the erase would then change
    // what it refers to. The copy also keeps the view alive while it is out of the list.
    auto keep = *it;
    subviews_.erase(it);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    syncSublayerOrder(keep);
    setScreenNeedsUpdate();
}

// Places a subview's layer just below the layer of the next subview, or on top when it is the last.
void View::syncSublayerOrder(const std::shared_ptr<View>& view) {
    auto& layers = layer_->sublayers_;
    // Only this one layer moves. Layers added directly to the view's layer, with no view of their
    // own, keep their order, which is why the list is not rebuilt from subviews_.
    std::erase(layers, view->layer_);
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    std::shared_ptr<Layer> next;
    if (it != subviews_.end() && std::next(it) != subviews_.end()) next = (*std::next(it))->layer_;
    // When the next subview's layer is not in the list, find returns the end and the layer goes on
    // top.
    auto pos = next ? std::find(layers.begin(), layers.end(), next) : layers.end();
    layers.insert(pos, view->layer_);
    view->layer_->superlayer_ = layer_;
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index) {
    threadChecker_.check("ui::View::addSubview");
    if (!view) return;
    setScreenNeedsUpdate();
    // superview_ is a weak pointer, so a view that is not shared could not be pointed back to by
    // its subviews.
    auto self = weak_from_this().lock();
    if (!self) {
        VLOG_ERROR("addSubview on a view that is not held by a shared_ptr");
        return;
    }
    // The second test asks whether the new subview is an ancestor of this view. Accepting it would
    // make a cycle, and the loops that climb to the root would not end.
    if (view.get() == this || isDescendantOfView(view.get())) {
        VLOG_ERROR("refusing to add ", view->className(), " as a subview of itself or of its descendant");
        return;
    }
    auto keep = view;
    auto oldSuperview = view->superview();
    if (oldSuperview.get() == this) {
        // Moving within the same superview: re-add in front (or at the index).
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t current = static_cast<std::size_t>(it - subviews_.begin());
        // The caller's index counts the view in its old place, while reorderSubview counts without
        // it. In A, B, C, moving A to index 3 becomes 2, the last place once A is out.
        if (index > current) --index;
        reorderSubview(view, index);
        setNeedsLayout();
        return;
    }
    // The old window, tint and root are read here because they can no longer be found once the
    // view has been detached; the steps below compare against them.
    auto oldWindow = view->window();
    auto newWindow = window();
    gfx::Color oldTint = view->tintColor();
    auto oldRoot = oldSuperview ? oldSuperview->rootView() : nullptr;

    // The "will" hooks run while the old links still stand, so an override can look at the
    // hierarchy it is leaving. The window hooks are skipped when both hierarchies share a window.
    if (oldSuperview) oldSuperview->willRemoveSubview(view);
    view->willMoveToSuperview(self);
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
    // Rows come and go as a list scrolls; a subtree placed by frames alone leaves the engine as it was.
    // Asked after the hooks above, which may give the subtree constraints of its own.
    const bool concernsEngine = view->subtreeConcernsEngine();
    if (oldSuperview) {
        // Has to come before detaching: it climbs the superview chain to find the lists to clean,
        // and that chain is cut on the next line.
        view->dropConstraintsInvolvingSubtreeOf(view.get());
        view->detachFromSuperview();
        oldSuperview->setNeedsLayout();
    }

    // The index is limited only now because the hooks above may have removed subviews since the
    // caller chose it.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = self;
    syncSublayerOrder(view);
    view->engine_.reset();  // the new root's engine takes over
    if (concernsEngine) {
        if (oldRoot && oldRoot->engine_) oldRoot->engine_->markDirty();
        engineChanged();
    }
    // updateConstraintsInSubtree turns back at a view whose flags are both clear, so a pending
    // update in the arriving subtree has to be flagged on every ancestor or it would not be
    // reached.
    if (view->subtreeNeedsUpdateConstraints_ || view->needsUpdateConstraints_) {
        for (View* v = this; v;) {
            v->subtreeNeedsUpdateConstraints_ = true;
            auto parent = v->superview_.lock();
            v = parent.get();
        }
    }

    // The "did" hooks run once the view, its layer and the engine flags are all in place, so an
    // override sees the finished hierarchy.
    if (oldWindow != newWindow) view->notifyDidMoveToWindow();
    view->didMoveToSuperview();
    didAddSubview(view);
    // Only an inherited colour can change through a move; a view with its own keeps it.
    if (!view->tintColor_ && view->tintColor() != oldTint) view->notifyTintChange();
    setNeedsLayout();
    view->setNeedsLayout();
}

void View::removeFromSuperview() {
    threadChecker_.check("ui::View::removeFromSuperview");
    auto parent = superview();
    if (!parent) return;
    // The superview's list may hold the last reference, so this one keeps the view alive until the
    // closing hooks have run.
    auto self = shared_from_this();
    auto oldWindow = window();
    gfx::Color oldTint = tintColor();
    parent->willRemoveSubview(self);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    // Needs the superview chain, so it comes before detaching, as in insertSubviewAt.
    dropConstraintsInvolvingSubtreeOf(this);
    detachFromSuperview();
    parent->setNeedsLayout();
    if (oldWindow) notifyDidMoveToWindow();
    didMoveToSuperview();
    // Detached, the view falls back to the default tint unless it has its own, so a view that
    // inherited another colour is told.
    if (!tintColor_ && tintColor() != oldTint) notifyTintChange();
}

// Searches the lists of ancestors only. A constraint held inside the removed subtree stays and
// moves with it; one held above that reaches into the subtree would join two separate hierarchies
// and is dropped.
void View::dropConstraintsInvolvingSubtreeOf(const View* removed) {
    for (auto ancestor = superview(); ancestor; ancestor = ancestor->superview()) {
        auto& list = ancestor->constraints_;
        bool changed = false;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->involvesSubtreeOf(removed)) {
                (*it)->installedOn_.reset();
                it = list.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        // Told once per ancestor, after its list is final, and only if something was removed.
        if (changed) ancestor->engineChanged();
    }
}

// The caller must hold a reference to the view, since erasing it from the superview's list may
// release the last other one. Runs no hooks; the callers do that.
void View::detachFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    setScreenNeedsUpdate();
    // Found before the links are cut, because the old root's engine has to be reached afterwards.
    auto root = parent->rootView();
    std::erase(parent->subviews_, shared_from_this());
    std::erase(parent->layer_->sublayers_, layer_);
    layer_->superlayer_.reset();
    superview_.reset();
    // Asked before inEngine_ is cleared, as that flag is one of the signs the question looks at.
    if (root && root->engine_ && subtreeConcernsEngine()) root->engine_->markDirty();
    inEngine_ = false;
}

// Whether the engine takes any of this subtree into account: a view the last solve placed, a view laid
// out by constraints, a constraint installed in it, or a layout guide (others may hold constraints on
// it that count again once it is back).
bool View::subtreeConcernsEngine() const {
    if (inEngine_ || !translatesAutoresizingMask_ || !constraints_.empty() || !layoutGuides_.empty())
        return true;
    return std::any_of(subviews_.begin(), subviews_.end(),
                       [](const auto& sub) { return sub->subtreeConcernsEngine(); });
}

void View::notifyWillMoveToWindow(const std::shared_ptr<View>& newWindow) {
    willMoveToWindow(newWindow);
    // Copied after the hook has run, so subviews it added are told too, and changes made further
    // down cannot upset the loop.
    auto subviews = subviews_;
    for (const auto& sub : subviews) sub->notifyWillMoveToWindow(newWindow);
}

void View::notifyDidMoveToWindow() {
    didMoveToWindow();
    auto subviews = subviews_;
    for (const auto& sub : subviews) sub->notifyDidMoveToWindow();
}

// ---- Coordinates ----

gfx::AffineTransform View::transformToSuperview() const {
    gfx::Point a = layer_->anchorPoint();
    // The anchor point in the view's own coordinates. It is moved to the origin, transformed
    // there, then moved to the center. With bounds (0, 30, 100, 40), the anchor in the middle and
    // center (70, 50), the point (0, 30) becomes (-50, -20) and lands at (20, 30).
    double mx = bounds_.origin.x + bounds_.size.width * a.x,
           my = bounds_.origin.y + bounds_.size.height * a.y;
    return gfx::AffineTransform::makeTranslation(-mx, -my)
        .concat(transform_)
        .concat(gfx::AffineTransform::makeTranslation(center_.x, center_.y));
}

gfx::AffineTransform View::transformToRootSpace() const {
    // Takes in the root's own transform as well, so the result is in the space the root sits in.
    // For two views of one hierarchy that last step cancels out when one transform is combined
    // with the other's inverse.
    gfx::AffineTransform m = transformToSuperview();
    for (auto parent = superview(); parent; parent = parent->superview())
        m = m.concat(parent->transformToSuperview());
    return m;
}

namespace {
// The view an empty target stands for: the window, or the root of the hierarchy.
const View* resolveTarget(const View& self, const std::shared_ptr<View>& view,
                          std::shared_ptr<const View>& holder) {
    if (view) return view.get();
    // The result is a raw pointer, so the caller's holder keeps the root alive while it is used. A
    // view that is not shared and has no superview stands for itself.
    holder = self.rootView();
    return holder ? holder.get() : &self;
}
}  // namespace

gfx::Point View::convertPointToView(gfx::Point point, const std::shared_ptr<View>& view) const {
    std::shared_ptr<const View> holder;
    const View* target = resolveTarget(*this, view, holder);
    if (target == this) return point;
    // Up from this view to the common space, then down into the target by the inverse of its own
    // path.
    return target->transformToRootSpace().inverted().apply(transformToRootSpace().apply(point));
}

gfx::Point View::convertPointFromView(gfx::Point point, const std::shared_ptr<View>& view) const {
    std::shared_ptr<const View> holder;
    const View* source = resolveTarget(*this, view, holder);
    if (source == this) return point;
    return transformToRootSpace().inverted().apply(source->transformToRootSpace().apply(point));
}

gfx::Rect View::convertRectToView(const gfx::Rect& rect, const std::shared_ptr<View>& view) const {
    std::shared_ptr<const View> holder;
    const View* target = resolveTarget(*this, view, holder);
    if (target == this) return rect;
    // The two transforms are joined before the rectangle is mapped. A Rect cannot hold a rotated
    // shape, so mapping it twice could enlarge it even where the rotations cancel.
    return transformToRootSpace().concat(target->transformToRootSpace().inverted()).apply(rect);
}

gfx::Rect View::convertRectFromView(const gfx::Rect& rect, const std::shared_ptr<View>& view) const {
    std::shared_ptr<const View> holder;
    const View* source = resolveTarget(*this, view, holder);
    if (source == this) return rect;
    return source->transformToRootSpace().concat(transformToRootSpace().inverted()).apply(rect);
}

// ---- Events ----

std::shared_ptr<View> View::hitTest(gfx::Point point, const Event* event) {
    // Rules out the whole subtree, not just this view. An alpha of exactly 0.01 still takes
    // touches.
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    // Subviews are asked only about points this view accepts, so the part of a subview outside the
    // bounds gets no touches unless pointInside is overridden.
    if (!pointInside(point, event)) return nullptr;
    auto subviews = subviews_;
    // Later subviews lie in front, so the list is searched backwards and the frontmost hit wins;
    // the view itself is the answer only when no subview takes the point.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        gfx::Point local = (*it)->transformToSuperview().inverted().apply(point);
        if (auto hit = (*it)->hitTest(local, event)) return hit;
    }
    return weak_from_this().lock();
}

bool View::pointInside(gfx::Point point, const Event* event) const {
    return bounds_.contains(point);
}

// With a controller, the touch goes to it alone and the superview is not told from here; otherwise
// it climbs the hierarchy. The other three touch methods follow the same route.
void View::touchesBegan(const TouchList& touches, const Event* event) {
    if (auto controller = controller_.lock()) {
        controller->touchesBegan(touches, event);
    } else if (auto parent = superview()) {
        parent->touchesBegan(touches, event);
    }
}

void View::touchesMoved(const TouchList& touches, const Event* event) {
    if (auto controller = controller_.lock()) {
        controller->touchesMoved(touches, event);
    } else if (auto parent = superview()) {
        parent->touchesMoved(touches, event);
    }
}

void View::touchesEnded(const TouchList& touches, const Event* event) {
    if (auto controller = controller_.lock()) {
        controller->touchesEnded(touches, event);
    } else if (auto parent = superview()) {
        parent->touchesEnded(touches, event);
    }
}

void View::touchesCancelled(const TouchList& touches, const Event* event) {
    if (auto controller = controller_.lock()) {
        controller->touchesCancelled(touches, event);
    } else if (auto parent = superview()) {
        parent->touchesCancelled(touches, event);
    }
}

bool View::endEditing(bool force) {
    bool resigned = false;
    if (isFirstResponder()) resigned = resignFirstResponder() || resigned;
    auto subviews = subviews_;
    // The call stands before the "or" so that every subview is asked; the other way round, the
    // first success would skip the rest.
    for (const auto& sub : subviews) resigned = sub->endEditing(force) || resigned;
    return resigned;
}

// ---- Layout ----

void View::setNeedsLayout() {
    threadChecker_.check("ui::View::setNeedsLayout");
    needsLayout_ = true;
    setScreenNeedsUpdate();
    scheduleLayoutPass();
}

// Views in a window are laid out on the next turn of the run loop, as a display cycle would.
void View::scheduleLayoutPass() {
    auto root = rootView();
    // The flag lives on the root, so any number of requests within one turn share a single posted
    // pass. Trees outside a window are not scheduled and are laid out only through layoutIfNeeded.
    if (!root || !root->isWindow() || root->layoutPassScheduled_) return;
    root->layoutPassScheduled_ = true;
    fnd::RunLoop::main().post([weak = std::weak_ptr<View>(root)] {
        if (auto window = weak.lock()) {
            // Cleared before the pass, so that a request made during it can schedule another. The
            // weak pointer lets the window go away while the pass is waiting.
            window->layoutPassScheduled_ = false;
            window->layoutIfNeeded();
        }
    });
}

void View::engineChanged() {
    auto root = rootView();
    if (!root) return;
    // Creates no engine when there is none: layoutEngine() makes one when it is first needed.
    if (root->engine_) root->engine_->markDirty();
    scheduleLayoutPass();
}

detail::LayoutEngine& View::layoutEngine() {
    auto root = rootView();
    View& owner = root ? *root : *this;
    // Kept by the root, so all views of a hierarchy share one solver. The reference returned goes
    // stale when the root's engine is reset, as happens when that root is added to another view.
    if (!owner.engine_) owner.engine_ = std::make_unique<detail::LayoutEngine>(owner);
    return *owner.engine_;
}

void View::layoutIfNeeded() {
    threadChecker_.check("ui::View::layoutIfNeeded");
    auto self = weak_from_this().lock();
    auto root = rootView();
    // A pass may change what the constraints see (a label that takes its preferred width from its
    // new bounds): pass again until nothing changes, a few times at most.
    constexpr int kMaxPasses = 8;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // Constraints come first, since updateConstraints may add or remove some and so dirty the
        // engine; solving comes next, so that layout reads settled frames.
        if (root) root->updateConstraintsInSubtree();
        auto& engine = layoutEngine();
        if (engine.isDirty()) engine.solve();
        View* start = this;
        for (auto parent = superview(); parent; parent = parent->superview()) {
            // No early exit, so the highest flagged ancestor wins. If the superview and the root
            // are flagged but the view between them is not, layout starts at the root, because a
            // superview's layout may still move this view.
            if (parent->needsLayout_) start = parent.get();
        }
        start->layoutSubtreeIfNeeded();
        bool again = layoutEngine().isDirty() || (root && root->subtreeNeedsUpdateConstraints_);
        if (!again) break;
    }
}

void View::layoutSubtreeIfNeeded() {
    auto self = weak_from_this().lock();  // keeps the view alive through overrides
    if (needsLayout_) {
        // Cleared first, so that a setNeedsLayout made during the layout is kept and not wiped out
        // afterwards.
        needsLayout_ = false;
        layoutSublayersOfLayer(*layer_);
    }
    auto subviews = subviews_;
    // Goes down even when this view needed nothing: setNeedsLayout flags only its own view, so a
    // flagged view deeper down is found only by walking to it. The superview check skips subviews
    // moved away earlier in the walk.
    for (const auto& sub : subviews) {
        if (sub->superview_.lock().get() == this) sub->layoutSubtreeIfNeeded();
    }
}

// A controller's view tells its controller about each pass, whatever the view's class: before its
// layoutSubviews, and after it, when its subviews have their frames and have not yet laid out their own.
void View::layoutSublayersOfLayer(Layer& layer) {
    // Held across both calls, so the same controller hears the start and the end of the pass.
    auto controller = controller_.lock();
    if (controller) ViewController::Internal::viewWillLayout(*controller);
    layoutSubviews();
    if (controller) ViewController::Internal::viewDidLayout(*controller);
}

void View::layoutSubviews() {
    applyEngineFrameToSubviews();
}

void View::applyEngineFrameToSubviews() {
    // A view whose subviews are all placed by frames returns here without creating or solving an
    // engine.
    bool any = std::any_of(subviews_.begin(), subviews_.end(),
                           [](const auto& sub) { return !sub->translatesAutoresizingMask_; });
    if (!any) return;
    auto& engine = layoutEngine();
    // Layout code that ran earlier in the same pass may have changed constraints, so the solution
    // is checked again before it is read.
    if (engine.isDirty()) engine.solve();
    auto subviews = subviews_;
    for (const auto& sub : subviews) {
        if (sub->translatesAutoresizingMask_) continue;
        // A subview the engine has no frame for keeps the one it has.
        if (auto solved = engine.solvedFrame(*sub)) sub->setFrameFromLayout(*solved);
    }
}

// Layout sets the size and the center and leaves the transform alone.
void View::setFrameFromLayout(const gfx::Rect& f) {
    // A solved frame of (20, 30, 100, 40) with the anchor in the middle gives center (70, 50) and
    // bounds of 100 by 40 with their origin kept. Unchanged values are not set again, which avoids
    // recording changes that are none.
    gfx::Point a = layer_->anchorPoint();
    gfx::Point c{f.minX() + a.x * f.width(), f.minY() + a.y * f.height()};
    if (c != center_) setCenter(c);
    gfx::Rect b(bounds_.origin, f.size);
    if (b != bounds_) setBounds(b);
}

void View::resizeSubviewsWithOldSize(gfx::Size oldSize) {
    gfx::Size newSize = bounds_.size;
    auto subviews = subviews_;
    for (const auto& sub : subviews) {
        // Subviews laid out by constraints get their frames from the engine instead, and a mask of
        // None leaves a subview where it is.
        if (sub->translatesAutoresizingMask_ && sub->autoresizingMask_ != AutoresizingMask::None) {
            sub->autoresizeWithSuperviewSizeChange(oldSize, newSize);
        }
    }
}

void View::autoresizeWithSuperviewSizeChange(gfx::Size oldSize, gfx::Size newSize) {
    gfx::Size size = bounds_.size;
    gfx::Point a = layer_->anchorPoint();
    // The rectangle without the transform, unlike frame(), so a rotated or scaled subview is
    // resized by its real size.
    gfx::Rect f(center_.x - size.width * a.x, center_.y - size.height * a.y, size.width, size.height);
    double dw = newSize.width - oldSize.width, dh = newSize.height - oldSize.height;
    if (dw != 0) {
        // The shares say how much of the change goes to the origin and how much to the size. If
        // the superview grows from 300 to 400 and the shares are 0 and 1, the subview keeps its x
        // and becomes 100 wider.
        auto [shareX, shareW] =
            detail::autoresizingShares(autoresizingMask_, true, f.origin.x, f.size.width, oldSize.width);
        f.origin.x += dw * shareX;
        f.size.width += dw * shareW;
    }
    if (dh != 0) {
        auto [shareY, shareH] =
            detail::autoresizingShares(autoresizingMask_, false, f.origin.y, f.size.height, oldSize.height);
        f.origin.y += dh * shareY;
        f.size.height += dh * shareH;
    }
    setFrameFromLayout(f);
}

void View::setAutoresizingMask(AutoresizingMask mask) {
    if (mask == autoresizingMask_) return;
    autoresizingMask_ = mask;
    if (inEngine_) engineChanged();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool value) {
    if (value == translatesAutoresizingMask_) return;
    translatesAutoresizingMask_ = value;
    // Told even when inEngine_ is false, since turning translation off is what brings a view under
    // constraints. The superview needs layout too, because its layoutSubviews applies the solved
    // frames.
    engineChanged();
    if (auto parent = superview()) parent->setNeedsLayout();
}

// ---- Constraints ----

void View::addConstraint(const LayoutConstraintPtr& constraint) {
    if (!constraint) return;
    auto first = constraint->firstItem();
    auto second = constraint->secondItem();
    // A constraint made with one item is fine without a second; one made with two is refused when
    // the second no longer exists.
    if (!first || (constraint->hasSecondItem_ && !second)) {
        VLOG_ERROR("refusing ", constraint->description(), ": an item is gone");
        return;
    }
    View* owner1 = first->layoutOwningView();
    View* owner2 = second ? second->layoutOwningView() : nullptr;
    // Both items must lie in this view's subtree, the view itself included, so that one engine
    // sees them both.
    if (!owner1 || !owner1->isDescendantOfView(this) ||
        (second && (!owner2 || !owner2->isDescendantOfView(this)))) {
        VLOG_ERROR("refusing ", constraint->description(), " on ", className(),
                   ": the view is not an ancestor of its items");
        return;
    }
    auto current = constraint->installedOn_.lock();
    if (current.get() == this) return;
    // A constraint sits in one list at a time: installing it here takes it out of the view that
    // held it.
    if (current) current->removeConstraint(constraint);
    constraints_.push_back(constraint);
    constraint->installedOn_ = weak_from_this();
    engineChanged();
}

void View::addConstraints(const LayoutConstraints& constraints) {
    for (const auto& c : constraints) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraintPtr& constraint) {
    if (!constraint) return;
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (it == constraints_.end()) return;
    constraints_.erase(it);
    constraint->installedOn_.reset();
    engineChanged();
}

void View::removeConstraints(const LayoutConstraints& constraints) {
    for (const auto& c : constraints) removeConstraint(c);
}

void View::setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    // The flags lead from the root down to this view; updateConstraintsInSubtree follows them and
    // skips branches without any.
    for (View* v = this; v;) {
        v->subtreeNeedsUpdateConstraints_ = true;
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    engineChanged();  // the engine re-reads sizes and insets at the next pass
}

void View::updateConstraintsIfNeeded() {
    updateConstraintsInSubtree();
}

// Children first, as the platform updates constraints bottom-up.
void View::updateConstraintsInSubtree() {
    if (!subtreeNeedsUpdateConstraints_ && !needsUpdateConstraints_) return;
    auto self = weak_from_this().lock();
    // Cleared before the subviews run: one that asks for another update meanwhile sets the flag
    // again, and layoutIfNeeded sees it on the root and makes a further pass.
    subtreeNeedsUpdateConstraints_ = false;
    auto subviews = subviews_;
    for (const auto& sub : subviews) sub->updateConstraintsInSubtree();
    if (needsUpdateConstraints_) {
        // Cleared before the call, so a request made inside updateConstraints stays pending.
        needsUpdateConstraints_ = false;
        updateConstraints();
    }
}

void View::updateConstraints() {}

void View::addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide) {
    if (!guide) return;
    // A guide has one owner at a time, so it leaves the old one first. Adding it twice to the same
    // view does nothing.
    if (auto owner = guide->owningView(); owner && owner.get() != this) owner->removeLayoutGuide(guide);
    if (std::find(layoutGuides_.begin(), layoutGuides_.end(), guide) != layoutGuides_.end()) return;
    layoutGuides_.push_back(guide);
    guide->owningView_ = weak_from_this();
    engineChanged();
}

void View::removeLayoutGuide(const std::shared_ptr<LayoutGuide>& guide) {
    auto it = std::find(layoutGuides_.begin(), layoutGuides_.end(), guide);
    if (it == layoutGuides_.end()) return;
    // Constraints on the guide stay in their lists, so they are there again if the guide comes
    // back.
    layoutGuides_.erase(it);
    guide->owningView_.reset();
    engineChanged();
}

gfx::Size View::intrinsicContentSize() const {
    return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric};
}

void View::invalidateIntrinsicContentSize() {
    // Dropped even for a view outside the engine; the rest, solving again and having the superview
    // apply the frames, matters only to a view that takes part in it.
    cachedIntrinsicSize_.reset();
    setScreenNeedsUpdate();
    if (!inEngine_) return;
    engineChanged();
    if (auto parent = superview()) parent->setNeedsLayout();
}

LayoutPriority View::contentHuggingPriority(LayoutConstraintAxis axis) const {
    return axis == LayoutConstraintAxis::Horizontal ? huggingH_ : huggingV_;
}

void View::setContentHuggingPriority(LayoutPriority priority, LayoutConstraintAxis axis) {
    auto& slot = axis == LayoutConstraintAxis::Horizontal ? huggingH_ : huggingV_;
    if (slot == priority) return;
    slot = priority;
    if (inEngine_) engineChanged();
}

LayoutPriority View::contentCompressionResistancePriority(LayoutConstraintAxis axis) const {
    return axis == LayoutConstraintAxis::Horizontal ? compressionH_ : compressionV_;
}

void View::setContentCompressionResistancePriority(LayoutPriority priority, LayoutConstraintAxis axis) {
    auto& slot = axis == LayoutConstraintAxis::Horizontal ? compressionH_ : compressionV_;
    if (slot == priority) return;
    slot = priority;
    if (inEngine_) engineChanged();
}

gfx::Size View::sizeThatFits(gfx::Size size) const {
    // Ignores the size it is given, so sizeToFit leaves an untransformed view as it is unless a
    // subclass overrides this.
    return bounds_.size;
}

void View::sizeToFit() {
    gfx::Size size = sizeThatFits(bounds_.size);
    gfx::Rect f = frame();
    setFrame(gfx::Rect(f.origin, size));
}

gfx::Size View::systemLayoutSizeFittingSize(gfx::Size targetSize) const {
    return systemLayoutSizeFittingSize(targetSize, LayoutPriorities::fittingSizeLevel,
                                       LayoutPriorities::fittingSizeLevel);
}

gfx::Size View::systemLayoutSizeFittingSize(gfx::Size targetSize, LayoutPriority horizontalFittingPriority,
                                            LayoutPriority verticalFittingPriority) const {
    // The cast is for bookkeeping only: pending constraint updates, the cached fitting engine and
    // the inEngine_ flags, which are put back below. The view's frame is not set here.
    auto& self = const_cast<View&>(*this);
    if (self.weak_from_this().expired()) return bounds_.size;
    self.updateConstraintsInSubtree();
    // A separate engine over this subtree: the view's own frame is free, only pulled to the target.
    bool wasInEngine = self.inEngine_;
    // Solving in the fitting engine can change inEngine_ throughout the subtree, so the flags are
    // saved first. Left changed, they would mislead the setters that call engineChanged only for
    // views in the engine.
    std::vector<std::pair<View*, bool>> flags;
    std::vector<View*> stack{&self};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        flags.emplace_back(v, v->inEngine_);
        for (const auto& sub : v->subviews_) stack.push_back(sub.get());
    }
    // Kept between calls: a sizing view measured again differs in a few intrinsic sizes, which the
    // engine's sync brings in without building the solver anew.
    if (!self.fittingEngine_)
        self.fittingEngine_ =
            std::make_unique<detail::LayoutEngine>(self, detail::LayoutEngine::Mode::Fitting);
    auto& engine = *self.fittingEngine_;
    // Set on each call, because the engine is kept and would otherwise still hold the previous
    // target and priorities.
    engine.setFittingTarget(targetSize, horizontalFittingPriority, verticalFittingPriority);
    engine.solve();
    for (auto [v, flag] : flags) v->inEngine_ = flag;  // the hierarchy's own engine keeps its bookkeeping
    self.inEngine_ = wasInEngine;
    return engine.solvedRootSize();
}

// ---- Drawing ----

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    setScreenNeedsUpdate();
    layer_->setNeedsDisplay();
}

void View::setNeedsDisplayInRect(const gfx::Rect& rect) {
    // The rectangle is not used: the whole view is marked.
    setNeedsDisplay();
}

bool View::drawViewHierarchyInRect(const gfx::Rect& rect, bool afterScreenUpdates) {
    gfx::DrawingContext* context = gfx::DrawingContext::current();
    if (!context) return false;
    // The only thing afterScreenUpdates changes: pending layout is brought up to date before
    // drawing.
    if (afterScreenUpdates) layoutIfNeeded();
    // An empty side has nothing to stretch, so its scale is 1 and no division by zero happens.
    double sx = bounds_.size.width > 0 ? rect.size.width / bounds_.size.width : 1;
    double sy = bounds_.size.height > 0 ? rect.size.height / bounds_.size.height : 1;
    context->save();
    // The transform added last acts on points first. Drawing bounds (0, 30, 100, 40) into (10, 10,
    // 200, 80) scales by 2, and the corner (0, 30) goes to (0, 0) and then to (10, 10).
    context->translate(rect.origin.x, rect.origin.y);
    context->scaleBy(sx, sy);
    context->translate(-bounds_.origin.x, -bounds_.origin.y);
    renderInContext(*this, *context);
    context->restore();
    needsDisplay_ = false;
    return true;
}

// ---- Description ----

std::string View::description() const {
    std::string out = className();
    if (!accessibilityIdentifier_.empty()) out += " id=" + detail::quoted(accessibilityIdentifier_);
    gfx::Rect f = frame();
    out += " frame={{" + viewNumber(f.origin.x) + ", " + viewNumber(f.origin.y) + "}, {" +
           viewNumber(f.size.width) + ", " + viewNumber(f.size.height) + "}}";
    if (auto text = descriptionText()) out += " text=" + detail::quoted(*text);
    // A label that only repeats the text is left out, as are the default states below, so a plain
    // view stays short.
    if (!accessibilityLabel_.empty() && accessibilityLabel_ != descriptionText().value_or(""))
        out += " label=" + detail::quoted(accessibilityLabel_);
    if (hidden_) out += " hidden";
    if (alpha_ != 1) out += " alpha=" + viewNumber(alpha_);
    if (!userInteractionEnabled_) out += " noninteractive";
    if (auto state = descriptionState(); !state.empty()) out += " " + state;
    return out;
}

std::string View::recursiveDescription() const {
    std::string out;
    describeInto(out, 0);
    return out;
}

void View::describeInto(std::string& out, int depth) const {
    // Starts at 1 because the first level below the root has only the bar: depth 0 has no prefix,
    // depth 1 has "| ", and depth 2 has three spaces before it.
    for (int i = 1; i < depth; ++i) out += "   ";
    if (depth > 0) out += "| ";
    out += description();
    out += '\n';
    for (const auto& sub : subviews_) sub->describeInto(out, depth + 1);
}

}  // namespace ui

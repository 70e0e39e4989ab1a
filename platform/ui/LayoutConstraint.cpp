/*
 * Builds, checks and installs constraints between layout items, and turns them into text for logs.
 * The factory turns down attribute pairs that cannot be related before an object exists;
 * activation then finds the nearest view containing both items and hands the constraint to it.
 * Solving happens elsewhere: changes here only update stored values and tell the view concerned
 * through engineChanged. Items and the installed view are held weakly, so each use locks them
 * first and copes with one that has gone.
 */
#include "ui/LayoutConstraint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "ui/View.h"

namespace ui {

namespace {

// Accepts both the left/right and the leading/trailing families; constraintWithItem rules out
// mixing them separately.
bool isHorizontalPosition(LayoutAttribute a) {
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::Leading ||
           a == LayoutAttribute::Trailing || a == LayoutAttribute::CenterX;
}

bool isVerticalPosition(LayoutAttribute a) {
    return a == LayoutAttribute::Top || a == LayoutAttribute::Bottom || a == LayoutAttribute::CenterY;
}

bool isSize(LayoutAttribute a) {
    return a == LayoutAttribute::Width || a == LayoutAttribute::Height;
}

bool isDirectional(LayoutAttribute a) {
    return a == LayoutAttribute::Leading || a == LayoutAttribute::Trailing;
}

bool isAbsoluteHorizontal(LayoutAttribute a) {
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right;
}

// Negative zero compares equal to 0, so it is replaced by plain 0.0 and can't print with a minus
// sign.
std::string constraintNumber(double d) {
    return fnd::numberString(d == 0 ? 0.0 : d);
}

// Climbs from `a` until a view contains `b`. With a label inside a box inside a root and `b` a
// button directly in the root, the box fails the test and the root is returned. A null `b` yields
// `a` itself, which serves constraints without a second item; a null `a` yields null.
View* commonAncestor(View* a, View* b) {
    if (!a) return nullptr;
    if (!b) return a;
    for (View* v = a; v;) {
        if (b->isDescendantOfView(v)) return v;
        auto parent = v->superview();
        v = parent.get();
    }
    return nullptr;
}

}  // namespace

std::string toString(LayoutAttribute attribute) {
    switch (attribute) {
        case LayoutAttribute::Left:
            return "left";
        case LayoutAttribute::Right:
            return "right";
        case LayoutAttribute::Top:
            return "top";
        case LayoutAttribute::Bottom:
            return "bottom";
        case LayoutAttribute::Leading:
            return "leading";
        case LayoutAttribute::Trailing:
            return "trailing";
        case LayoutAttribute::Width:
            return "width";
        case LayoutAttribute::Height:
            return "height";
        case LayoutAttribute::CenterX:
            return "centerX";
        case LayoutAttribute::CenterY:
            return "centerY";
        default:
            return "notAnAttribute";
    }
}

std::string toString(LayoutRelation relation) {
    switch (relation) {
        case LayoutRelation::LessThanOrEqual:
            return "<=";
        case LayoutRelation::GreaterThanOrEqual:
            return ">=";
        default:
            return "==";
    }
}

// ---- LayoutItem and LayoutGuide ----

LayoutItem::~LayoutItem() = default;

std::shared_ptr<LayoutGuide> LayoutGuide::create(Kind kind, double length) {
    return std::make_shared<LayoutGuide>(kind, length);
}

LayoutGuide::LayoutGuide(Kind kind, double length) : kind_(kind), length_(length) {}

LayoutGuide::~LayoutGuide() = default;

// The locked pointer is released on return, so the raw result doesn't keep the view alive; use
// owningView() to hold on to it.
View* LayoutGuide::layoutOwningView() const {
    return owningView_.lock().get();
}

std::shared_ptr<View> LayoutGuide::owningView() const {
    return owningView_.lock();
}

std::string LayoutGuide::layoutItemName() const {
    // A set identifier wins over the kind's name, for top and bottom guides too.
    if (!identifier_.empty()) return identifier_;
    switch (kind_) {
        case Kind::Top:
            return "topLayoutGuide";
        case Kind::Bottom:
            return "bottomLayoutGuide";
        default:
            return "LayoutGuide";
    }
}

void LayoutGuide::setLength(double length) {
    // An unchanged length returns early, sparing the owner a needless engine change. A guide
    // without an owner just stores the new length.
    if (length == length_) return;
    length_ = length;
    if (auto owner = owningView()) owner->engineChanged();
}

// ---- LayoutConstraint ----

LayoutConstraint::LayoutConstraint(const std::shared_ptr<LayoutItem>& item1, LayoutAttribute attribute1,
                                   LayoutRelation relation, const std::shared_ptr<LayoutItem>& item2,
                                   LayoutAttribute attribute2, double multiplier, double constant)
    : item1_(item1),
      item2_(item2),
      hasSecondItem_(item2 != nullptr),
      attribute1_(attribute1),
      attribute2_(item2 ? attribute2 : LayoutAttribute::NotAnAttribute),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant) {}

LayoutConstraint::~LayoutConstraint() = default;

LayoutConstraintPtr LayoutConstraint::constraintWithItem(const std::shared_ptr<LayoutItem>& item1,
                                                         LayoutAttribute attribute1, LayoutRelation relation,
                                                         const std::shared_ptr<LayoutItem>& item2,
                                                         LayoutAttribute attribute2, double multiplier,
                                                         double constant) {
    // Logs the whole attempted relation and returns the empty pointer. It prints "nil" for a
    // missing item because it also runs when item1 is null.
    auto refuse = [&](const char* why) -> LayoutConstraintPtr {
        VLOG_ERROR("refusing a constraint ", item1 ? item1->layoutItemName() : "nil", ".",
                   toString(attribute1), " ", toString(relation), " ",
                   item2 ? item2->layoutItemName() : "nil", ".", toString(attribute2), ": ", why);
        return nullptr;
    };
    if (!item1) return refuse("no first item");
    if (attribute1 == LayoutAttribute::NotAnAttribute) return refuse("no first attribute");
    if (!std::isfinite(multiplier) || !std::isfinite(constant)) return refuse("not a finite number");
    if (!item2) {
        // Without a second item, attribute2 isn't checked; the constructor stores NotAnAttribute
        // in its place.
        if (!isSize(attribute1)) return refuse("a position needs a second item");
    } else {
        if (attribute2 == LayoutAttribute::NotAnAttribute) return refuse("no second attribute");
        // Both attributes must be sizes or lie on the same axis. Leading/trailing can't be paired
        // with left/right, but centerX goes with either: leading to centerX passes, leading to
        // left is refused.
        bool ok = (isSize(attribute1) && isSize(attribute2)) ||
                  (isVerticalPosition(attribute1) && isVerticalPosition(attribute2)) ||
                  (isHorizontalPosition(attribute1) && isHorizontalPosition(attribute2) &&
                   !(isDirectional(attribute1) && isAbsoluteHorizontal(attribute2)) &&
                   !(isAbsoluteHorizontal(attribute1) && isDirectional(attribute2)));
        if (!ok) return refuse("the attributes cannot be related");
        // Multiplier 0 cancels the second item. For a size that leaves a plain constant (width ==
        // 0 * width + 44 is 44), but a position would be left with nothing to refer to.
        if (multiplier == 0 && !isSize(attribute1)) return refuse("a position with multiplier 0");
    }
    return std::make_shared<LayoutConstraint>(item1, attribute1, relation, item2, attribute2, multiplier,
                                              constant);
}

void LayoutConstraint::activateConstraints(const LayoutConstraints& constraints) {
    for (const auto& c : constraints) {
        // Empty pointers are skipped, so results of a refused constraintWithItem may be in the
        // list.
        if (c) c->setActive(true);
    }
}

void LayoutConstraint::deactivateConstraints(const LayoutConstraints& constraints) {
    for (const auto& c : constraints) {
        if (c) c->setActive(false);
    }
}

// Does nothing while the constraint is inactive; the changed value is simply stored.
void LayoutConstraint::markLayoutDirty() {
    if (auto view = installedOn_.lock()) view->engineChanged();
}

void LayoutConstraint::setConstant(double constant) {
    if (constant == constant_) return;
    constant_ = constant;
    // Raised before the view is notified, so the new revision is already visible when
    // engineChanged runs.
    ++revision_;
    markLayoutDirty();
}

void LayoutConstraint::setPriority(LayoutPriority priority) {
    if (priority == priority_) return;
    priority_ = priority;
    ++revision_;
    markLayoutDirty();
}

bool LayoutConstraint::isActive() const {
    // A constraint also becomes inactive when the view it was installed on is destroyed, with no
    // call to setActive.
    return !installedOn_.expired();
}

void LayoutConstraint::setActive(bool active) {
    if (active == isActive()) return;
    // Keeps this object alive while the view drops its own reference. The constraint must already
    // be owned by a shared_ptr.
    auto self = shared_from_this();
    if (!active) {
        if (auto view = installedOn_.lock()) view->removeConstraint(self);
        return;
    }
    auto first = firstItem();
    auto second = secondItem();
    // An expired weak pointer looks the same as one never set, so hasSecondItem_ tells a lost
    // second item from a constraint that never had one.
    if (!first || (hasSecondItem_ && !second)) {
        VLOG_ERROR("cannot activate ", description(), ": an item is gone");
        return;
    }
    View* target = commonAncestor(first->layoutOwningView(), second ? second->layoutOwningView() : nullptr);
    // The second check is needed because commonAncestor treats a null second view as no second
    // item and would return the first item's view for an unowned guide.
    if (!target || (second && !second->layoutOwningView())) {
        VLOG_ERROR("cannot activate ", description(), ": its items have no common ancestor");
        return;
    }
    target->addConstraint(self);
}

bool LayoutConstraint::involvesSubtreeOf(const View* view) const {
    auto involves = [&](const std::weak_ptr<LayoutItem>& weak) {
        auto item = weak.lock();
        View* owner = item ? item->layoutOwningView() : nullptr;
        // An item that is gone, or a guide without an owning view, counts as not involved.
        return owner && owner->isDescendantOfView(view);
    };
    return involves(item1_) || involves(item2_);
}

std::string LayoutConstraint::description() const {
    auto name = [](const std::weak_ptr<LayoutItem>& weak) {
        auto item = weak.lock();
        return item ? item->layoutItemName() : std::string("nil");
    };
    std::string out = "<LayoutConstraint ";
    if (!identifier_.empty()) out += identifier_ + ": ";
    out += name(item1_) + "." + toString(attribute1_) + " " + toString(relation_) + " ";
    if (hasSecondItem_) {
        if (multiplier_ != 1) out += constraintNumber(multiplier_) + "*";
        out += name(item2_) + "." + toString(attribute2_);
        // The sign becomes the operator and the magnitude follows, so -8 reads " - 8" and 0 adds
        // nothing.
        if (constant_ > 0) out += " + " + constraintNumber(constant_);
        if (constant_ < 0) out += " - " + constraintNumber(-constant_);
    } else {
        // With no second item the constant is the entire right-hand side, so it is printed even
        // when 0.
        out += constraintNumber(constant_);
    }
    // Only priorities other than required are shown.
    if (priority_ != LayoutPriorities::required) out += " @" + constraintNumber(priority_);
    return out + ">";
}

}  // namespace ui

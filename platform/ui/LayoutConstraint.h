#pragma once
// Layout constraints: item1.attribute relation item2.attribute x multiplier + constant, at a priority.
// Items are views and layout guides. Active constraints are installed on the nearest common ancestor
// of their items and solved by the layout pass of the hierarchy (View::layoutIfNeeded).
//
//   auto c = ui::LayoutConstraint::constraintWithItem(label, ui::LayoutAttribute::Leading,
//       ui::LayoutRelation::Equal, container, ui::LayoutAttribute::Leading, 1, 25);
//   c->setActive(true);
//   c->setConstant(30);  // the next layout pass re-solves incrementally
//
//   auto h = ui::LayoutConstraint::constraintsWithVisualFormat("|-(25)-[view]-(25)-|", {}, {},
//                                                                {{"view", label}});
//   container->addConstraints(h);
//
// Constraints hold their items weakly; the view they are installed on holds them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "ui/BitmaskOperators.h"

namespace ui {

class View;
class LayoutGuide;
class LayoutConstraint;
namespace detail {
class LayoutEngine;
}

// Priorities on the platform's scale: 1 ... 1000, 1000 is required.
using LayoutPriority = double;
namespace LayoutPriorities {
inline constexpr LayoutPriority required = 1000;
inline constexpr LayoutPriority defaultHigh = 750;
inline constexpr LayoutPriority defaultLow = 250;
inline constexpr LayoutPriority fittingSizeLevel = 50;
}  // namespace LayoutPriorities

// The platform's raw values.
enum class LayoutAttribute : int {
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    NotAnAttribute = 0,
};

enum class LayoutRelation : int { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

enum class LayoutConstraintAxis : int { Horizontal = 0, Vertical = 1 };

// Options of the visual format (the alignment bits; the direction bits are accepted and ignored, the
// layout is left to right).
enum class LayoutFormatOptions : std::uint32_t {
    None = 0,
    AlignAllLeft = 1u << 1,
    AlignAllRight = 1u << 2,
    AlignAllTop = 1u << 3,
    AlignAllBottom = 1u << 4,
    AlignAllLeading = 1u << 5,
    AlignAllTrailing = 1u << 6,
    AlignAllCenterX = 1u << 9,
    AlignAllCenterY = 1u << 10,
    DirectionLeadingToTrailing = 0u << 16,
    DirectionLeftToRight = 1u << 16,
    DirectionRightToLeft = 2u << 16,
};
UI_BITMASK_OPERATORS(LayoutFormatOptions)

std::string toString(LayoutAttribute attribute);  // "leading", "width", ...
std::string toString(LayoutRelation relation);    // "==", "<=", ">="

// Something constraints can refer to: a view or a layout guide.
class LayoutItem : public fnd::Object {
  public:
    ~LayoutItem() override;

    virtual View* asView() { return nullptr; }
    virtual const View* asView() const { return nullptr; }
    virtual LayoutGuide* asLayoutGuide() { return nullptr; }
    virtual const LayoutGuide* asLayoutGuide() const { return nullptr; }
    // The view whose hierarchy holds the item: the view itself, or the view that owns a guide.
    virtual View* layoutOwningView() const = 0;
    // A short name for constraint descriptions.
    virtual std::string layoutItemName() const = 0;
};

// A rectangle that takes part in layout without being a view. A top or bottom layout guide keeps
// itself to its owning view's top or bottom edge and full width with a height of `length` (a view
// controller keeps the length current); a custom guide is positioned by constraints.
class LayoutGuide : public LayoutItem, public std::enable_shared_from_this<LayoutGuide> {
  public:
    enum class Kind { Custom, Top, Bottom };

    static std::shared_ptr<LayoutGuide> create(Kind kind = Kind::Custom, double length = 0);
    explicit LayoutGuide(Kind kind = Kind::Custom, double length = 0);
    ~LayoutGuide() override;

    std::string className() const override { return "LayoutGuide"; }
    LayoutGuide* asLayoutGuide() override { return this; }
    const LayoutGuide* asLayoutGuide() const override { return this; }
    View* layoutOwningView() const override;
    std::string layoutItemName() const override;

    Kind kind() const { return kind_; }
    double length() const { return length_; }
    void setLength(double length);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    std::shared_ptr<View> owningView() const;
    // The guide's rectangle in its owning view's coordinates, as of the last layout pass.
    gfx::Rect layoutFrame() const { return layoutFrame_; }

  private:
    friend class View;
    friend class detail::LayoutEngine;
    Kind kind_;
    double length_;
    std::string identifier_;
    std::weak_ptr<View> owningView_;
    gfx::Rect layoutFrame_;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;
using LayoutConstraints = std::vector<LayoutConstraintPtr>;
using VisualFormatMetrics = std::map<std::string, double>;
using VisualFormatViews = std::map<std::string, std::shared_ptr<LayoutItem>>;

class LayoutConstraint : public fnd::Object, public std::enable_shared_from_this<LayoutConstraint> {
  public:
    // item1.attribute1 relation item2.attribute2 x multiplier + constant. item2 may be empty (with
    // attribute NotAnAttribute) for a width or height against a constant. A refused combination (no
    // first item, a size against a position, a position against nothing) is logged and yields an
    // empty pointer.
    static LayoutConstraintPtr constraintWithItem(const std::shared_ptr<LayoutItem>& item1,
                                                  LayoutAttribute attribute1, LayoutRelation relation,
                                                  const std::shared_ptr<LayoutItem>& item2,
                                                  LayoutAttribute attribute2, double multiplier = 1,
                                                  double constant = 0);

    // The visual format language, in the subset the client uses:
    //   orientation "H:" or "V:" (default H), "|" for the superview edges, views "[name]" with an
    //   optional size "(44)", "(>=44@750)", "(==other)"; connections "-" (standard spacing 8),
    //   "-12-", "-metric-", "-(>=8,<=20@750)-", or nothing (flush, 0).
    // Anything else is refused: logged as an error, and the result is empty.
    static LayoutConstraints constraintsWithVisualFormat(const std::string& format,
                                                         LayoutFormatOptions options,
                                                         const VisualFormatMetrics& metrics,
                                                         const VisualFormatViews& views);
    static constexpr double kStandardSpacing = 8;

    static void activateConstraints(const LayoutConstraints& constraints);
    static void deactivateConstraints(const LayoutConstraints& constraints);

    LayoutConstraint(const std::shared_ptr<LayoutItem>& item1, LayoutAttribute attribute1,
                     LayoutRelation relation, const std::shared_ptr<LayoutItem>& item2,
                     LayoutAttribute attribute2, double multiplier,
                     double constant);  // use constraintWithItem
    ~LayoutConstraint() override;

    std::string className() const override { return "LayoutConstraint"; }

    std::shared_ptr<LayoutItem> firstItem() const { return item1_.lock(); }
    std::shared_ptr<LayoutItem> secondItem() const { return item2_.lock(); }
    LayoutAttribute firstAttribute() const { return attribute1_; }
    LayoutAttribute secondAttribute() const { return attribute2_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    // Re-solves the one constraint at the next layout pass; an equal value changes nothing.
    void setConstant(double constant);
    LayoutPriority priority() const { return priority_; }
    void setPriority(LayoutPriority priority);

    // Active means installed on a view of the items' hierarchy. Activating installs the constraint on
    // the nearest common ancestor of its items (logged and left inactive when they have none).
    bool isActive() const;
    void setActive(bool active);

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // The view the constraint is installed on, when active.
    std::shared_ptr<View> installedView() const { return installedOn_.lock(); }

    // "<LayoutConstraint id: label.leading == View.leading + 25 @1000>"
    std::string description() const;

    // Bumped whenever the constant or the priority changes; the layout engine re-adds on a change.
    std::uint64_t revision() const { return revision_; }
    // True when either item's owning view is `view` or lies under it.
    bool involvesSubtreeOf(const View* view) const;

  private:
    friend class View;
    friend class detail::LayoutEngine;
    void markLayoutDirty();

    std::weak_ptr<LayoutItem> item1_;
    std::weak_ptr<LayoutItem> item2_;
    bool hasSecondItem_ = false;
    LayoutAttribute attribute1_;
    LayoutAttribute attribute2_;
    LayoutRelation relation_;
    double multiplier_;
    double constant_;
    LayoutPriority priority_ = LayoutPriorities::required;
    std::string identifier_;
    std::weak_ptr<View> installedOn_;
    std::uint64_t revision_ = 0;
};

}  // namespace ui

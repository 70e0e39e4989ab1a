#pragma once
// The view: a rectangle in a tree of views, with real geometry, layout and animation state. There is
// no screen; the state is what the program and its tests read, and ui::render (Render.h) draws the
// tree into an image.
//
//   auto panel = ui::View::create({0, 0, 320, 200});
//   auto label = ui::View::create<MyLabel>();
//   label->setTranslatesAutoresizingMaskIntoConstraints(false);
//   panel->addSubview(label);
//   panel->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
//       "|-(25)-[label]-(25)-|", {}, {}, {{"label", label}}));
//   panel->layoutIfNeeded();   // label->frame() is now solved
//
// Creation. Views are held by shared_ptr. `create<T>(frame)` makes the view and runs its virtual
// `initWithFrame`; `createFromNib<T>()` makes it and runs `initWithCoder`, and the nib loader calls
// `awakeFromNib` once outlets are connected. A subclass that can come from either path overrides both
// initialisers (or awakeFromNib) to run its one set-up:
//
//   void initWithFrame(const gfx::Rect& f) override { View::initWithFrame(f); setup(); }
//   void initWithCoder() override { View::initWithCoder(); setup(); }
//
// Geometry follows the platform: bounds (own coordinates), center (in the superview) and transform
// (about the center) are stored; frame is derived from them. The layout engine sets bounds size and
// center, so transforms never disturb layout.
//
// Windows: the root of a hierarchy answers isWindow() true when it is a window (the Window class does);
// window() finds it through the superview chain.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ThreadChecker.h"
#include "foundation/Weak.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/Animation.h"
#include "ui/BitmaskOperators.h"
#include "ui/LayoutConstraint.h"

namespace gfx {
class DrawingContext;
}

namespace ui {

class Layer;
class Touch;
class ViewController;
class Event;
using TouchList = std::vector<std::shared_ptr<Touch>>;

namespace detail {
class LayoutEngine;
struct ViewAnimations;
class AnimationSupport;
}  // namespace detail

// The platform's raw values.
enum class ContentMode : int {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

enum class AutoresizingMask : unsigned {
    None = 0,
    FlexibleLeftMargin = 1u << 0,
    FlexibleWidth = 1u << 1,
    FlexibleRightMargin = 1u << 2,
    FlexibleTopMargin = 1u << 3,
    FlexibleHeight = 1u << 4,
    FlexibleBottomMargin = 1u << 5,
};
UI_BITMASK_OPERATORS(AutoresizingMask)

// An intrinsic dimension the view does not have.
inline constexpr double kViewNoIntrinsicMetric = -1;
// Target sizes for systemLayoutSizeFittingSize.
inline constexpr gfx::Size kLayoutFittingCompressedSize{0, 0};
inline constexpr gfx::Size kLayoutFittingExpandedSize{1e6, 1e6};

class View : public LayoutItem, public std::enable_shared_from_this<View> {
  public:
    // ---- Creation ----
    View();  // for make_shared; use create()
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::shared_ptr<View> create(const gfx::Rect& frame = {});
    template <class T>
    static std::shared_ptr<T> create(const gfx::Rect& frame = {}) {
        auto view = std::make_shared<T>();
        view->initWithFrame(frame);
        return view;
    }
    // The nib path: the loader sets properties, connects outlets, then calls awakeFromNib().
    template <class T = View>
    static std::shared_ptr<T> createFromNib() {
        auto view = std::make_shared<T>();
        static_cast<View&>(*view).markLoadedFromNib();
        view->initWithCoder();
        return view;
    }
    virtual void initWithFrame(const gfx::Rect& frame);
    virtual void initWithCoder();
    virtual void awakeFromNib();
    bool isLoadedFromNib() const { return loadedFromNib_; }

    std::string className() const override { return "View"; }
    View* asView() override { return this; }
    const View* asView() const override { return this; }
    View* layoutOwningView() const override { return const_cast<View*>(this); }
    std::string layoutItemName() const override;

    // ---- Geometry ----
    gfx::Rect frame() const;
    virtual void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const { return bounds_; }
    virtual void setBounds(const gfx::Rect& bounds);
    gfx::Point center() const { return center_; }
    virtual void setCenter(gfx::Point center);
    gfx::AffineTransform transform() const { return transform_; }
    virtual void setTransform(const gfx::AffineTransform& transform);

    // ---- Appearance ----
    double alpha() const { return alpha_; }
    virtual void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    std::optional<gfx::Color> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<gfx::Color> color);
    // The own tint colour, else the superview's, else the default (system blue).
    gfx::Color tintColor() const;
    std::optional<gfx::Color> ownTintColor() const { return tintColor_; }
    void setTintColor(std::optional<gfx::Color> color);
    // Called on a view and every descendant that inherits its tint when the effective tint changes.
    virtual void tintColorDidChange() {}
    static gfx::Color defaultTintColor();
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    virtual void setUserInteractionEnabled(bool enabled);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view when its tag matches, else the first match among its descendants (depth first).
    std::shared_ptr<View> viewWithTag(int tag);

    // The layer of this view (made with it); its geometry mirrors the view's.
    const std::shared_ptr<Layer>& layer() const { return layer_; }

    // ---- Hierarchy ----
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window this view is in: the root of its hierarchy when that root is a window. A const view
    // hands out its window const: the window may be the view itself.
    std::shared_ptr<View> window();
    std::shared_ptr<const View> window() const;
    virtual bool isWindow() const { return false; }
    // The root of this view's hierarchy (itself when it has no superview; nothing while no one owns it).
    std::shared_ptr<View> rootView();
    std::shared_ptr<const View> rootView() const;

    // Adding a view that already has a superview moves it; adding an ancestor or itself is refused.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void exchangeSubviewAtIndex(std::size_t index1, std::size_t index2);
    // Also drops the constraints, held by the old ancestors, that refer to this view or its subtree.
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;  // true for the view itself

    virtual void willMoveToSuperview(const std::shared_ptr<View>& newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(const std::shared_ptr<View>& newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const std::shared_ptr<View>& subview) {}
    virtual void willRemoveSubview(const std::shared_ptr<View>& subview) {}

    // ---- Coordinates ----
    // An empty `view` means the window (or, outside any window, the root's superview space).
    gfx::Point convertPointToView(gfx::Point point, const std::shared_ptr<View>& view) const;
    gfx::Point convertPointFromView(gfx::Point point, const std::shared_ptr<View>& view) const;
    gfx::Rect convertRectToView(const gfx::Rect& rect, const std::shared_ptr<View>& view) const;
    gfx::Rect convertRectFromView(const gfx::Rect& rect, const std::shared_ptr<View>& view) const;

    // ---- Events ----
    // The deepest visible, interactive view under the point (in this view's coordinates), or empty.
    // Views that are hidden, nearly transparent (alpha < 0.01) or not interactive are skipped with
    // their subtrees.
    virtual std::shared_ptr<View> hitTest(gfx::Point point, const Event* event = nullptr);
    virtual bool pointInside(gfx::Point point, const Event* event = nullptr) const;
    // The controller whose view this is: the next responder after this view, before its superview.
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    // Touch delivery; the defaults pass the touches on to the view's controller, else its superview.
    virtual void touchesBegan(const TouchList& touches, const Event* event);
    virtual void touchesMoved(const TouchList& touches, const Event* event);
    virtual void touchesEnded(const TouchList& touches, const Event* event);
    virtual void touchesCancelled(const TouchList& touches, const Event* event);
    // Responder hooks, answered by the controls and windows that take part in first responders.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
    // Asks this view and its descendants to give up first responder; says whether one did.
    virtual bool endEditing(bool force);

    // ---- Layout ----
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out now: solves the constraints when they changed, then runs layoutSubviews top-down for
    // every view that needs it, starting at the topmost ancestor that does.
    void layoutIfNeeded();
    // The base applies the constraint engine's frames to the subviews that do not translate their
    // autoresizing masks. Overrides call it first (or last) as the platform's do.
    virtual void layoutSubviews();
    // The layer delegate's hook around layoutSubviews, which also tells the view's controller (its
    // viewWillLayoutSubviews and viewDidLayoutSubviews); overrides call it to keep layout running.
    virtual void layoutSublayersOfLayer(Layer& layer);

    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask);
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value);

    // ---- Constraints ----
    // The constraints installed on this view.
    const LayoutConstraints& constraints() const { return constraints_; }
    // Installs a constraint here; refused (logged) unless this view is a common ancestor of its items.
    void addConstraint(const LayoutConstraintPtr& constraint);
    void addConstraints(const LayoutConstraints& constraints);
    void removeConstraint(const LayoutConstraintPtr& constraint);
    void removeConstraints(const LayoutConstraints& constraints);
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    void updateConstraintsIfNeeded();
    // Overrides adjust their constraints, then call the base.
    virtual void updateConstraints();

    void addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide);
    void removeLayoutGuide(const std::shared_ptr<LayoutGuide>& guide);
    const std::vector<std::shared_ptr<LayoutGuide>>& layoutGuides() const { return layoutGuides_; }

    // The natural size of the content (alignment rectangle), kViewNoIntrinsicMetric per missing
    // dimension. The layout engine reads it once per invalidation.
    virtual gfx::Size intrinsicContentSize() const;
    void invalidateIntrinsicContentSize();
    // Views whose intrinsic height follows the width that layout gives them (text that wraps) answer
    // true here and the height for a width below; the engine then solves again with the height for
    // the solved width until the two agree (a few rounds at most).
    virtual bool intrinsicHeightDependsOnWidth() const { return false; }
    virtual double intrinsicHeightForWidth(double width) const { return intrinsicContentSize().height; }
    LayoutPriority contentHuggingPriority(LayoutConstraintAxis axis) const;
    void setContentHuggingPriority(LayoutPriority priority, LayoutConstraintAxis axis);
    LayoutPriority contentCompressionResistancePriority(LayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(LayoutPriority priority, LayoutConstraintAxis axis);

    // Constraints position the alignment rectangle: the frame inset by these. An override that starts
    // answering differently calls setNeedsUpdateConstraints() so the next pass reads the new insets.
    virtual gfx::EdgeInsets alignmentRectInsets() const { return {}; }
    gfx::Rect alignmentRectForFrame(const gfx::Rect& frame) const;
    gfx::Rect frameForAlignmentRect(const gfx::Rect& alignmentRect) const;

    virtual gfx::Size sizeThatFits(gfx::Size size) const;  // the base answers the current size
    void sizeToFit();

    // The smallest (or largest) size that satisfies the constraints of this view's subtree, pulled
    // towards `targetSize` at the fitting priorities (fittingSizeLevel by default).
    gfx::Size systemLayoutSizeFittingSize(gfx::Size targetSize) const;
    gfx::Size systemLayoutSizeFittingSize(gfx::Size targetSize, LayoutPriority horizontalFittingPriority,
                                          LayoutPriority verticalFittingPriority) const;

    // ---- Drawing ----
    // Draws the view's own content into the current drawing context (gfx::DrawingContext::current()),
    // in its bounds coordinates. The base draws nothing.
    virtual void drawRect(const gfx::Rect& rect) {}
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const gfx::Rect& rect);
    bool needsDisplay() const { return needsDisplay_; }
    // Renders this view and its subtree (as ui::render does) into the current drawing context,
    // scaled into `rect`; says whether there was a context to draw into.
    bool drawViewHierarchyInRect(const gfx::Rect& rect, bool afterScreenUpdates = false);

    // ---- Accessibility (read by the automation driver) ----
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) {
        accessibilityIdentifier_ = std::move(identifier);
    }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    bool isAccessibilityElement() const { return isAccessibilityElement_; }
    void setIsAccessibilityElement(bool value) { isAccessibilityElement_ = value; }

    // ---- Description ----
    // One line: class, identifier, frame, text and state, e.g.
    //   View id="root" frame={{0, 0}, {320, 480}} hidden alpha=0.5
    std::string description() const;
    // This view and its subtree, one line each, indented by depth.
    std::string recursiveDescription() const;
    // The text a view shows (labels, buttons, fields); nothing for a plain view.
    virtual std::optional<std::string> descriptionText() const { return std::nullopt; }
    // Extra state words ("selected disabled"); empty for a plain view.
    virtual std::string descriptionState() const { return {}; }

    // ---- Animations (see Animation.h) ----
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool)> completion = {});
    // The completion (a method of the target, or a function given the target and `finished`) runs
    // only while the target is alive (fnd::weakBind).
    template <class T, class F>
    static void animate(double duration, std::function<void()> animations, const std::weak_ptr<T>& target,
                        F completion) {
        animate(duration, std::move(animations),
                std::function<void(bool)>(fnd::weakBind(target, std::move(completion))));
    }
    static void animate(double duration, double delay, AnimationOptions options,
                        std::function<void()> animations, std::function<void(bool)> completion);
    // The spring variant.
    static void animate(double duration, double delay, double dampingRatio, double initialVelocity,
                        AnimationOptions options, std::function<void()> animations,
                        std::function<void(bool)> completion);
    static void animateKeyframes(double duration, double delay, KeyframeAnimationOptions options,
                                 std::function<void()> animations, std::function<void(bool)> completion);
    // Inside animateKeyframes: runs `animations` at once, tagged with its share of the duration.
    static void addKeyframe(double relativeStartTime, double relativeDuration,
                            std::function<void()> animations);
    // A transition of `view`'s content (TransitionNone, TransitionCrossDissolve...): the changes apply
    // at once, the completion runs after the duration.
    static void transitionWithView(const std::shared_ptr<View>& view, double duration,
                                   AnimationOptions options, std::function<void()> animations,
                                   std::function<void(bool)> completion);
    // Replaces `fromView` by `toView` in fromView's superview (or, with ShowHideTransitionViews, hides
    // one and shows the other).
    static void transitionFromView(const std::shared_ptr<View>& fromView, const std::shared_ptr<View>& toView,
                                   double duration, AnimationOptions options,
                                   std::function<void(bool)> completion);
    static void performWithoutAnimation(const std::function<void()>& actions);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // The on-screen value of an animated property now (the model value when nothing runs). Keys as
    // in AnimatedChange.
    AnimatableValue presentationValue(const std::string& key) const;
    // The keys of the properties of this view animating now.
    std::vector<std::string> animatingKeys() const;

  protected:
    // The engine of this hierarchy (the root's), made on demand.
    detail::LayoutEngine& layoutEngine();

  private:
    friend class LayoutConstraint;
    friend class LayoutGuide;
    friend class Layer;
    friend class detail::LayoutEngine;
    friend class detail::AnimationSupport;
    friend class ViewController;
    friend class Window;  // its end tells the views it leaves that they are out of a window

    void markLoadedFromNib() { loadedFromNib_ = true; }
    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void reorderSubview(const std::shared_ptr<View>& view, std::size_t index);
    void syncSublayerOrder(const std::shared_ptr<View>& view);
    void detachFromSuperview();
    void dropConstraintsInvolvingSubtreeOf(const View* removed);
    bool subtreeConcernsEngine() const;
    void notifyWillMoveToWindow(const std::shared_ptr<View>& newWindow);
    void notifyDidMoveToWindow();
    void notifyTintChange();
    void resizeSubviewsWithOldSize(gfx::Size oldSize);
    void autoresizeWithSuperviewSizeChange(gfx::Size oldSize, gfx::Size newSize);
    void layoutSubtreeIfNeeded();
    void applyEngineFrameToSubviews();
    void setFrameFromLayout(const gfx::Rect& frame);
    void engineChanged();  // the constraint system of this hierarchy changed
    void scheduleLayoutPass();
    void updateConstraintsInSubtree();
    gfx::AffineTransform transformToSuperview() const;
    gfx::AffineTransform transformToRootSpace() const;
    void recordChange(const char* key, AnimatableValue from, AnimatableValue to);
    void describeInto(std::string& out, int depth) const;

    // Geometry and appearance
    gfx::Rect bounds_;
    gfx::Point center_;
    gfx::AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<gfx::Color> backgroundColor_;
    std::optional<gfx::Color> tintColor_;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool opaque_ = true;
    int tag_ = 0;
    bool loadedFromNib_ = false;
    bool inSetFrame_ = false;
    fnd::ThreadChecker threadChecker_;  // the main thread
    std::shared_ptr<Layer> layer_;

    // Hierarchy
    std::weak_ptr<View> superview_;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<View>> subviews_;

    // Layout
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    bool needsUpdateConstraints_ = false;
    bool subtreeNeedsUpdateConstraints_ = false;
    bool layoutPassScheduled_ = false;
    bool inEngine_ = false;  // took part in the last solve
    AutoresizingMask autoresizingMask_ = AutoresizingMask::None;
    bool autoresizesSubviews_ = true;
    bool translatesAutoresizingMask_ = true;
    LayoutConstraints constraints_;
    std::vector<std::shared_ptr<LayoutGuide>> layoutGuides_;
    mutable std::optional<gfx::Size> cachedIntrinsicSize_;
    LayoutPriority huggingH_ = LayoutPriorities::defaultLow;
    LayoutPriority huggingV_ = LayoutPriorities::defaultLow;
    LayoutPriority compressionH_ = LayoutPriorities::defaultHigh;
    LayoutPriority compressionV_ = LayoutPriorities::defaultHigh;
    std::unique_ptr<detail::LayoutEngine> engine_;
    // The engine of systemLayoutSizeFittingSize, kept so that measuring again only re-solves.
    std::unique_ptr<detail::LayoutEngine> fittingEngine_;

    // Accessibility
    std::string accessibilityIdentifier_;
    std::string accessibilityLabel_;
    bool isAccessibilityElement_ = false;

    // Running animations of this view's properties
    std::unique_ptr<detail::ViewAnimations> animations_;
};

}  // namespace ui

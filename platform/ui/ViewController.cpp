/*
 * Carries a controller from lazy view loading through appearance, layout, traits, rotation and
 * containment, and fills in the item objects that describe it to navigation and tab bars.
 * Appearance, size and rotation calls travel down: a controller passes them to its children and,
 * for size and rotation, to the controller it presents. Traits are looked up the other way,
 * through the parent or else the presenter. The view pointer, the child list and the appearance
 * state are shared by nearly all of this, so the order in which they change matters. A begin of an
 * appearance needs its matching end, and a child is added first, has its view placed next and is
 * told of its new parent last.
 */
#include "ui/ViewController.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/TypeName.h"
#include "ui/BarButtonItem.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/PresentationController.h"
#include "ui/Responder.h"
#include "ui/ScrollView.h"
#include "ui/Transitioning.h"
#include "ui/View.h"
#include "ui/detail/ControllerInternal.h"

namespace ui {

namespace {

gfx::Rect viewControllerScreenBounds() {
    auto b = fnd::Device::current().mainScreenBounds();
    return {b.x, b.y, b.width, b.height};
}

}  // namespace

// ---- TraitCollection ----

TraitCollection TraitCollection::currentScreen() {
    // The result is a snapshot: the vertical size class follows the status bar's orientation at
    // the moment of the call, so a copy kept across a rotation of a phone goes stale.
    auto& device = fnd::Device::current();
    TraitCollection traits;
    traits.userInterfaceIdiom = device.userInterfaceIdiom();
    traits.displayScale = device.mainScreenScale();
    if (traits.userInterfaceIdiom == fnd::UserInterfaceIdiom::Pad) {
        traits.horizontalSizeClass = UserInterfaceSizeClass::Regular;
        traits.verticalSizeClass = UserInterfaceSizeClass::Regular;
    } else {
        traits.horizontalSizeClass = UserInterfaceSizeClass::Compact;
        traits.verticalSizeClass = fnd::isLandscape(device.statusBarOrientation())
                                       ? UserInterfaceSizeClass::Compact
                                       : UserInterfaceSizeClass::Regular;
    }
    return traits;
}

// ---- NavigationItem ----

std::shared_ptr<NavigationItem> NavigationItem::create(std::string title) {
    return std::make_shared<NavigationItem>(std::move(title));
}

NavigationItem::NavigationItem(std::string title) : title_(std::move(title)) {}

// Runs in the setter's own call, after the new value is stored, so the handler reads the item in
// its new state. The setters do not compare old and new: storing the same title twice notifies
// twice.
void NavigationItem::notifyChanged() {
    if (changed_) changed_();
}

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    notifyChanged();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    notifyChanged();
}

void NavigationItem::setPrompt(std::string prompt) {
    prompt_ = std::move(prompt);
    notifyChanged();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const {
    return leftItems_.empty() ? nullptr : leftItems_.front();
}

// A null item becomes an empty list, so passing null removes all the left items, not just the
// first.
void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    std::vector<std::shared_ptr<BarButtonItem>> items;
    if (item) items.push_back(std::move(item));
    setLeftBarButtonItems(std::move(items), animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // Nulls are dropped here so that front() in leftBarButtonItem() is a real item whenever the
    // list is not empty; {null, a} is stored as {a}.
    std::erase(items, nullptr);
    leftItems_ = std::move(items);
    notifyChanged();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
    return rightItems_.empty() ? nullptr : rightItems_.front();
}

// Works as on the left side: null clears the whole right list, and a single item replaces whatever
// was there.
void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    std::vector<std::shared_ptr<BarButtonItem>> items;
    if (item) items.push_back(std::move(item));
    setRightBarButtonItems(std::move(items), animated);
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    rightItems_ = std::move(items);
    notifyChanged();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    backItem_ = std::move(item);
    notifyChanged();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    notifyChanged();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool value) {
    leftItemsSupplementBackButton_ = value;
    notifyChanged();
}

// ---- TabBarItem ----

std::shared_ptr<TabBarItem> TabBarItem::create(std::string title, std::shared_ptr<gfx::Image> image,
                                               int tag) {
    auto item = std::make_shared<TabBarItem>();
    item->title_ = std::move(title);
    item->image_ = std::move(image);
    item->tag_ = tag;
    return item;
}

// ---- ViewController: creation and the view ----

ViewController::ViewController() = default;

// Handlers run in the order they were added, while the base class's members still exist. The last
// shared reference is already gone, so weak_from_this() is expired and shared_from_this() throws
// here; a handler has to carry what it needs in its own captures.
ViewController::~ViewController() {
    // The list is moved to a local first, so the loop does not walk the member while handlers run.
    auto handlers = std::move(deallocHandlers_);
    for (auto& handler : handlers) {
        if (handler) handler();
    }
}

void ViewController::initWithNibName(std::optional<std::string> nibName,
                                     const std::shared_ptr<fnd::Bundle>&) {
    // Only the name is kept. The nib is looked up by loadView() when the view is first needed.
    nibName_ = std::move(nibName);
}

void ViewController::initWithCoder() {}

void ViewController::addDeallocHandler(std::function<void()> handler) {
    deallocHandlers_.push_back(std::move(handler));
}

std::string ViewController::className() const {
    // typeid on the dereferenced object gives the dynamic type. While a base constructor or
    // destructor runs, that is the base and not the subclass, so the nib name must not be worked
    // out there.
    return fnd::unqualifiedTypeName(typeid(*this));
}

// Returns a reference to the member, not a copy, so it follows a later setView(). Code that must
// hold on to this very view should copy the pointer.
const std::shared_ptr<View>& ViewController::view() {
    threadChecker_.check("ui::ViewController::view");
    // loadingView_ stops recursion: a view() call made inside loadView() returns what is set so
    // far, possibly null, instead of starting a second load.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) {
            VLOG_ERROR(className(), ": loadView made no view; using a plain view");
            setView(View::create(viewControllerScreenBounds()));
        }
        // Cleared before viewDidLoad() runs. By then view_ is set, so view() inside viewDidLoad()
        // simply returns it.
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) return;
    // The old view may already have been given to another controller, so its back link is cleared
    // only if it still leads here.
    if (view_ && view_->controller_.lock().get() == this) view_->controller_.reset();
    // The link is weak because the controller owns the view; a strong one would keep both alive
    // for good.
    if (view) view->controller_ = weak_from_this();
    view_ = std::move(view);
    // The guides were added to the old root view. Dropping them makes ensureLayoutGuides() build
    // new ones on the new root the next time they are needed.
    topGuide_.reset();
    bottomGuide_.reset();
}

void ViewController::loadView() {
    // An explicit nib name that is not found is logged, while a missing nib named after the class
    // is normal and passes silently. Either way, and also when instantiation returns nothing, the
    // code goes on to the plain view below.
    std::string name = nibName_.value_or(className());
    if (Nib::exists(name)) {
        if (auto root = Nib::instantiate(name, shared_from_this())) {
            setView(std::move(root));
            return;
        }
    } else if (nibName_) {
        VLOG_ERROR("Could not load the nib \"", name, "\" for ", className(), "; using a plain view");
    }
    auto plain = View::create(viewControllerScreenBounds());
    plain->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    setView(plain);
}

// ---- Responder ----

void ViewController::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) {
    // Hands the touches to the superview of this controller's view. With no loaded view, or a view
    // without a superview, they end here; the other three touch methods follow the same path.
    if (auto parent = view_ ? view_->superview() : nullptr) parent->touchesBegan(touches, event);
}

void ViewController::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) {
    if (auto parent = view_ ? view_->superview() : nullptr) parent->touchesMoved(touches, event);
}

void ViewController::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) {
    if (auto parent = view_ ? view_->superview() : nullptr) parent->touchesEnded(touches, event);
}

void ViewController::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches,
                                      const Event* event) {
    if (auto parent = view_ ? view_->superview() : nullptr) parent->touchesCancelled(touches, event);
}

bool ViewController::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    // The claim comes last in the chain, so a controller that refuses the role or has no loaded
    // view never touches the current responder. The view is not loaded for this.
    if (!canBecomeFirstResponder() || !view_ || !claimFirstResponder(*view_)) return false;
    firstResponder_ = true;
    return true;
}

bool ViewController::resignFirstResponder() {
    // The record is released only if it is still held by this controller's view; a responder that
    // took over in the meantime keeps its place. A true answer also means view_ is set, which the
    // dereference relies on.
    if (isFirstResponder()) releaseFirstResponder(*view_);
    firstResponder_ = false;
    return true;
}

// The flag alone is not enough, since nothing resets it when another responder takes over. The
// current record must also still name this controller's view.
bool ViewController::isFirstResponder() const {
    return firstResponder_ && view_ && currentFirstResponder(*view_) == view_;
}

// ---- Appearance ----

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    threadChecker_.check("ui::ViewController::beginAppearanceTransition");
    deliverAppearance(isAppearing, animated, true);
}

void ViewController::endAppearanceTransition() {
    // The first argument is not used for an end: the direction comes from the state the last begin
    // left behind.
    deliverAppearance(false, lastAnimated_, false);
}

// Moves the state machine one step and tells the subclass, then the children. From Disappeared,
// begin(true) gives Appearing and the end gives Appeared. A begin(false) that arrives while still
// Appearing goes straight to Disappearing, so viewDidAppear() is skipped and one end then finishes
// at Disappeared. An end in a settled state does nothing.
void ViewController::deliverAppearance(bool appearing, bool animated, bool begin) {
    auto self = shared_from_this();  // appearance code may drop the last outside reference
    if (begin) {
        if (appearing) {
            if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
            // The state changes before any callback, so a repeated begin(true) made from inside
            // viewDidLoad() or viewWillAppear() meets the early return above.
            appearance_ = AppearanceState::Appearing;
            lastAnimated_ = animated;
            // Loads the view if needed, so viewDidLoad() has run before viewWillAppear(). It also
            // matters for the forwarding below, which finds no children without a view.
            view();
            viewWillAppear(animated);
        } else {
            if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared)
                return;
            appearance_ = AppearanceState::Disappearing;
            lastAnimated_ = animated;
            viewWillDisappear(animated);
        }
        forwardAppearance(true, appearing, animated);
        return;
    }
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        // The end takes no animated value of its own; it repeats the one stored by the begin, so
        // the will and did calls agree.
        viewDidAppear(lastAnimated_);
        forwardAppearance(false, true, lastAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(lastAnimated_);
        forwardAppearance(false, false, lastAnimated_);
    }
}

void ViewController::forwardAppearance(bool begin, bool appearing, bool animated) {
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    // The list is a separate vector of shared pointers, so a callback may add or remove children
    // without disturbing the loop. It is worked out anew for the begin and for the end, following
    // the view tree at that moment.
    for (const auto& child : childViewControllersForAppearanceForwarding()) {
        if (begin) {
            child->beginAppearanceTransition(appearing, animated);
        } else {
            child->endAppearanceTransition();
        }
    }
}

// Reads view_ directly rather than calling view(), so asking which children are on screen never
// loads a view.
ViewControllers ViewController::childViewControllersForAppearanceForwarding() const {
    ViewControllers out;
    if (!view_) return out;
    for (const auto& child : children_) {
        if (child->view_ && child->view_->isDescendantOfView(view_.get())) out.push_back(child);
    }
    return out;
}

// ---- Layout ----

void ViewController::updateViewConstraints() {
    if (view_) view_->updateConstraints();
}

void ViewController::ensureLayoutGuides() {
    // Having both guides is the usual case and costs nothing more. Otherwise view() is called, so
    // asking for a guide loads the view.
    if (topGuide_ && bottomGuide_) return;
    auto& root = view();
    if (!topGuide_) {
        // This is a starting length, correct for a view at the top of the screen: with a status
        // bar 20 high it is 20, or 0 if the bar is hidden or the content does not extend under the
        // top edge. The parent's layout, requested below, can correct it.
        bool extendsUnderTop = (edgesForExtendedLayout_ & RectEdge::Top) != RectEdge::None;
        double length =
            (extendsUnderTop && !prefersStatusBarHidden()) ? fnd::Device::current().statusBarHeight() : 0;
        topGuide_ = LayoutGuide::create(LayoutGuide::Kind::Top, length);
        topGuide_->setIdentifier("topLayoutGuide");
        root->addLayoutGuide(topGuide_);
    }
    if (!bottomGuide_) {
        bottomGuide_ = LayoutGuide::create(LayoutGuide::Kind::Bottom, 0);
        bottomGuide_->setIdentifier("bottomLayoutGuide");
        root->addLayoutGuide(bottomGuide_);
    }
    // A container knows the bars above its children: its next layout pass sets the lengths.
    if (auto parent = parentViewController()) {
        if (parent->isViewLoaded()) parent->viewIfLoaded()->setNeedsLayout();
    }
}

// The bars above and below the content, as the layout guides measure them, go into the content inset
// of the scroll view that is the view or its first subview; the inset the screen set itself stays,
// and content resting at the top stays at the top.
void ViewController::adjustScrollViewInsetsIfNeeded() {
    // autoInsets_ remembers the share added last time, and just the difference is applied. With an
    // inset of 10 set by the screen and a guide of 64, the first pass makes 74 and the next one
    // changes nothing; if the guide shrinks to 20, the difference is -44 and the inset becomes 30,
    // so the screen's own 10 survives.
    if (!automaticallyAdjustsScrollViewInsets_ || !view_) return;
    auto* scroll = dynamic_cast<ScrollView*>(view_.get());
    if (!scroll && !view_->subviews().empty())
        scroll = dynamic_cast<ScrollView*>(view_->subviews().front().get());
    if (!scroll) return;
    // Another scroll view has received nothing yet, so the recorded share starts from zero. The
    // weak pointer also tells apart a new scroll view that happens to sit at a freed one's
    // address, because the old link then locks to null.
    if (autoInsetsView_.lock().get() != scroll) {
        autoInsets_ = {};
        autoInsetsView_ = scroll->weak_from_this();
    }
    ensureLayoutGuides();
    double top = topGuide_->length(), bottom = bottomGuide_->length();
    double dTop = top - autoInsets_.top, dBottom = bottom - autoInsets_.bottom;
    if (dTop == 0 && dBottom == 0) return;
    gfx::EdgeInsets inset = scroll->contentInset();
    gfx::Point offset = scroll->contentOffset();
    // Must be read before the inset changes. Content at rest with inset 10 has offset -10; after
    // the inset grows to 74 it is moved to -74 below, while content scrolled elsewhere keeps its
    // offset.
    bool atTop = offset.y == -inset.top;
    inset.top += dTop;
    inset.bottom += dBottom;
    scroll->setContentInset(inset);
    gfx::EdgeInsets indicators = scroll->scrollIndicatorInsets();
    indicators.top += dTop;
    indicators.bottom += dBottom;
    scroll->setScrollIndicatorInsets(indicators);
    autoInsets_.top = top;
    autoInsets_.bottom = bottom;
    if (atTop) scroll->setContentOffset({offset.x, -inset.top});
}

// A child's top guide covers what of its parent's top guide lies over the child's view: a page under an
// opaque navigation bar starts below every bar, one at the window's top still clears the status bar. The
// navigation controller measures its own children from its bar.
void ViewController::updateChildTopLayoutGuides() {
    if (!view_ || children_.empty() || dynamic_cast<NavigationController*>(this)) return;
    const bool anyGuide = std::any_of(children_.begin(), children_.end(),
                                      [](const ViewControllerPtr& child) { return bool(child->topGuide_); });
    // If no child has asked for a guide there is nothing to measure, and the parent is spared
    // making guides of its own.
    if (!anyGuide) return;
    ensureLayoutGuides();
    const double parentLength = topGuide_->length();
    for (const auto& child : children_) {
        const auto& guide = child->topGuide_;
        // A child without a guide, without a loaded view or with its view outside this one is
        // skipped and keeps the length it had.
        if (!guide || !child->view_ || !child->view_->isDescendantOfView(view_.get())) continue;
        const bool underTop = (child->edgesForExtendedLayout_ & RectEdge::Top) != RectEdge::None;
        // The child's top edge in this view's coordinates, so views lying between the two are
        // accounted for.
        const double top = child->view_->convertPointToView({0, 0}, view_).y;
        // With a parent length of 64, a child at y 0 gets 64, one at y 44 gets 20, and one at y
        // 100 gets 0, since max() cuts off the negative result.
        const double length = underTop ? std::max(0.0, parentLength - top) : 0.0;
        if (guide->length() != length) guide->setLength(length);
    }
}

// The guide belongs to the current view: after setView() brings in another one, ask again instead
// of using a guide kept from before.
std::shared_ptr<LayoutGuide> ViewController::topLayoutGuide() {
    ensureLayoutGuides();
    return topGuide_;
}

std::shared_ptr<LayoutGuide> ViewController::bottomLayoutGuide() {
    ensureLayoutGuides();
    return bottomGuide_;
}

void ViewController::setPreferredContentSize(gfx::Size size) {
    // An unchanged size stops here, so a parent or presentation that sets the same size again
    // while reacting does not start a loop of notifications.
    if (preferredContentSize_ == size) return;
    preferredContentSize_ = size;
    if (auto parent = parentViewController())
        parent->preferredContentSizeDidChangeForChildContentContainer(shared_from_this());
    // A presented controller's presentation sizes its view from it.
    if (auto presentation = presentationController_)
        presentation->preferredContentSizeDidChangeForChildContentContainer(shared_from_this());
}

// ---- Size, traits, rotation ----

void ViewController::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator) {
    // Children off screen (pages not shown, controllers below the top of a stack) are left out.
    ViewControllers shown;
    // The children to call are collected first and held by shared pointers, because an override
    // may add or remove children during the calls.
    if (view_) {
        for (const auto& child : children_) {
            if (child->view_ && child->view_->isDescendantOfView(view_.get())) shown.push_back(child);
        }
    }
    for (const auto& child : shown) child->viewWillTransitionToSize(size, coordinator);
    if (auto presented = presented_) detail::transitionControllerOnScreenToSize(presented, size, coordinator);
}

void ViewController::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                      double duration) {
    // Unlike a size change, rotation goes to every child, on screen or not. The list is copied
    // since a child's handler may change children_; the two rotation methods below do the same.
    if (shouldAutomaticallyForwardRotationMethods()) {
        auto children = children_;
        for (const auto& child : children) child->willRotateToInterfaceOrientation(orientation, duration);
    }
    if (auto presented = presented_) presented->willRotateToInterfaceOrientation(orientation, duration);
}

void ViewController::willAnimateRotationToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                               double duration) {
    if (shouldAutomaticallyForwardRotationMethods()) {
        auto children = children_;
        for (const auto& child : children)
            child->willAnimateRotationToInterfaceOrientation(orientation, duration);
    }
    if (auto presented = presented_)
        presented->willAnimateRotationToInterfaceOrientation(orientation, duration);
}

void ViewController::didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) {
    if (shouldAutomaticallyForwardRotationMethods()) {
        auto children = children_;
        for (const auto& child : children) child->didRotateFromInterfaceOrientation(fromOrientation);
    }
    if (auto presented = presented_) presented->didRotateFromInterfaceOrientation(fromOrientation);
}

// Climbs to the top of the parent chain and applies overrides on the way back down, so the nearest
// parent's override wins. The presenter is asked only when there is no parent.
TraitCollection ViewController::traitCollection() const {
    if (auto parent = parentViewController()) {
        TraitCollection traits = parent->traitCollection();
        if (auto override = parent->overrideTraitCollectionForChildViewController(fnd::sharedSelf(this))) {
            // Unspecified fields, and a scale of 0, leave the inherited value alone. A child under
            // a Compact by Regular parent whose override sets just the horizontal class to Regular
            // sees Regular by Regular, with idiom and scale unchanged.
            if (override->horizontalSizeClass != UserInterfaceSizeClass::Unspecified)
                traits.horizontalSizeClass = override->horizontalSizeClass;
            if (override->verticalSizeClass != UserInterfaceSizeClass::Unspecified)
                traits.verticalSizeClass = override->verticalSizeClass;
            if (override->userInterfaceIdiom != fnd::UserInterfaceIdiom::Unspecified)
                traits.userInterfaceIdiom = override->userInterfaceIdiom;
            if (override->displayScale != 0) traits.displayScale = override->displayScale;
        }
        return traits;
    }
    if (auto presenter = presenting_.lock()) return presenter->traitCollection();
    // A presenter is in a hierarchy even while its view is away under a full-screen presentation.
    if ((view_ && view_->window()) || presented_) return TraitCollection::currentScreen();
    return {};
}

void ViewController::setOverrideTraitCollection(const ViewControllerPtr& child,
                                                std::optional<TraitCollection> traits) {
    // Removes the child's earlier entry, which keeps at most one per child, and sweeps out entries
    // whose controllers are gone.
    std::erase_if(traitOverrides_, [&](const auto& entry) {
        auto held = entry.first.lock();
        return !held || held == child;
    });
    // Passing no traits therefore means clearing: the entry is already erased, and nothing is
    // added. removeFromParentViewController() relies on this.
    if (!child || !traits) return;
    TraitCollection before = child->traitCollection();
    traitOverrides_.emplace_back(child, *traits);
    if (child->traitCollection() != before) child->traitCollectionDidChange(before);
}

std::optional<TraitCollection> ViewController::overrideTraitCollectionForChildViewController(
    const std::shared_ptr<const ViewController>& child) const {
    for (const auto& [held, traits] : traitOverrides_) {
        if (held.lock() == child) return traits;
    }
    return std::nullopt;
}

InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const {
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad
               ? InterfaceOrientationMask::All
               : InterfaceOrientationMask::AllButUpsideDown;
}

fnd::InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const {
    return fnd::Device::current().statusBarOrientation();
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    ++statusBarUpdates_;
}

// ---- Titles and items ----

void ViewController::setTitle(std::string title) {
    // Stored before the accessors run, as an item created by them takes its title from title_.
    // Setting a title thus creates both items if they did not exist, and overwrites titles set on
    // them separately.
    title_ = std::move(title);
    navigationItem()->setTitle(title_);
    tabBarItem()->setTitle(title_);
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = NavigationItem::create(title_);
    return navigationItem_;
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem() {
    // Created on demand, so after setTabBarItem(nullptr) the next call makes a fresh item with the
    // current title.
    if (!tabBarItem_) tabBarItem_ = TabBarItem::create(title_);
    return tabBarItem_;
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!editButtonItem_) {
        editButtonItem_ = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Edit);
        // The controller owns the button, so the target is passed as a weak pointer; a strong one
        // would form a cycle.
        editButtonItem_->setTarget(weak_from_this(), &ViewController::toggleEditing);
    }
    return editButtonItem_;
}

void ViewController::toggleEditing() {
    // Goes through the virtual setEditing(), so a subclass that overrides it also hears of taps on
    // the edit button.
    setEditing(!editing_, true);
}

void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    // The button is updated if it has been made, but is not created just for this. An override has
    // to call the base to keep the label and style in step with editing_.
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? "Done" : "Edit");
        editButtonItem_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain);
    }
}

// ---- Containment ----

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    threadChecker_.check("ui::ViewController::addChildViewController");
    if (!child || child.get() == this) return;
    auto self = shared_from_this();
    // Adding a child to the parent it already has changes nothing: no callbacks run and its place
    // in the list stays the same.
    if (child->parentViewController() == self) return;
    if (child->parentViewController()) {
        child->removeFromParentViewController();
    } else if (child->isVisible() && !(child->view_ && child->view_->window())) {
        // Its parent went away while it still counted as on screen (a container that forwards appearance
        // to some of its children only, as a navigation controller to its top screen): it left the screen
        // with that parent's view, so its next appearance is a fresh one.
        child->beginAppearanceTransition(false, false);
        child->endAppearanceTransition();
    }
    // Stays true until the base didMoveToParentViewController() clears it. The child hears of the
    // move before it is in the list, and no appearance call is made here, because its view may not
    // be in place yet.
    child->movingToParent_ = true;
    child->willMoveToParentViewController(self);
    children_.push_back(child);
    child->parent_ = self;
    // A child that made its guides before it had a parent has them measured at the next layout.
    if (child->topGuide_ && view_) view_->setNeedsLayout();
}

void ViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's list may hold the last reference, so this one keeps the controller alive
    // through the erase and the callback after it.
    auto self = shared_from_this();
    movingFromParent_ = true;
    // A child still on screen leaves it with its parent.
    if (parent->shouldAutomaticallyForwardAppearanceMethods() &&
        appearance_ != AppearanceState::Disappeared) {
        // Done while parent_ and the parent's list are still intact, so the disappearance
        // callbacks can reach the parent. If the child was already Disappearing, the begin is
        // ignored and the end completes it.
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    std::erase(parent->children_, self);
    parent->setOverrideTraitCollection(self, std::nullopt);
    parent_.reset();
    // At this point parentViewController() is null, while isMovingFromParentViewController() still
    // answers true for the callback.
    didMoveToParentViewController(nullptr);
    movingFromParent_ = false;
}

void ViewController::willMoveToParentViewController(const ViewControllerPtr&) {}

void ViewController::didMoveToParentViewController(const ViewControllerPtr& parent) {
    // Overrides need to call this base method; otherwise the flag stays set and the child gets no
    // appearance calls from here.
    movingToParent_ = false;
    if (!parent || !parent->shouldAutomaticallyForwardAppearanceMethods() || !parent->isVisible() ||
        isVisible()) {
        return;
    }
    auto self = shared_from_this();
    auto forwarded = parent->childViewControllersForAppearanceForwarding();
    // The child must be among those the parent forwards to, which by default means its view is
    // already inside the parent's. Call this after adding the view, or the appearance is not
    // started.
    if (std::find(forwarded.begin(), forwarded.end(), self) == forwarded.end()) return;
    beginAppearanceTransition(true, false);
    // If the parent is still Appearing, the child gets just the begin; its end arrives when the
    // parent's own end is forwarded. Under a parent that has Appeared no such call will follow, so
    // both are made now.
    if (parent->appearanceState() == AppearanceState::Appeared) endAppearanceTransition();
}

void ViewController::transitionFromViewController(const ViewControllerPtr& fromViewController,
                                                  const ViewControllerPtr& toViewController, double duration,
                                                  std::uint32_t options, std::function<void()> animations,
                                                  std::function<void(bool)> completion) {
    auto self = shared_from_this();
    auto isChild = [&](const ViewControllerPtr& vc) { return vc && vc->parentViewController() == self; };
    // Both controllers must already be children, and they still are afterwards: this swaps views
    // and leaves children_ alone, so adding one and removing the other is up to the caller.
    if (!isChild(fromViewController) || !isChild(toViewController) ||
        fromViewController == toViewController) {
        VLOG_ERROR(className(),
                   ": transitionFromViewController needs two different children of this controller");
        return;
    }
    auto fromView = fromViewController->view();
    auto toView = toViewController->view();
    auto container = fromView->superview();
    // Decided once and captured by the finish block, so the begins and ends match even if this
    // controller's visibility changes during the animation.
    bool forward = shouldAutomaticallyForwardAppearanceMethods() && isVisible();
    bool animated = duration > 0;
    if (forward) {
        fromViewController->beginAppearanceTransition(false, animated);
        toViewController->beginAppearanceTransition(true, animated);
    }
    // A from view that has no superview gives no place for the new one; the insertion is skipped,
    // yet the animation and completion still go ahead.
    if (container && toView->superview() != container) container->insertSubviewAboveSubview(toView, fromView);
    auto finish = [weakFrom = std::weak_ptr<ViewController>(fromViewController),
                   weakTo = std::weak_ptr<ViewController>(toViewController), forward,
                   completion = std::move(completion)](bool finished) {
        // The controllers are held weakly, so a running animation does not prolong their lives.
        // Whichever is gone is skipped, and the completion is called regardless.
        auto from = weakFrom.lock();
        auto to = weakTo.lock();
        // Taken out before the ends below, so the old view has left the tree when
        // viewDidDisappear() runs.
        if (from && from->isViewLoaded()) from->viewIfLoaded()->removeFromSuperview();
        if (forward) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (completion) completion(finished);
    };
    View::animate(duration, 0, static_cast<AnimationOptions>(options), std::move(animations),
                  std::move(finish));
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search begins at the parent, so a navigation controller never finds itself, only one
    // that contains it.
    for (auto vc = parentViewController(); vc; vc = vc->parentViewController()) {
        // The cast is unchecked: a class may answer true to isNavigationController() only if it
        // really derives from NavigationController.
        if (vc->isNavigationController()) return std::static_pointer_cast<NavigationController>(vc);
    }
    return nullptr;
}

}  // namespace ui

/*
 * Shows a data source's items as cells, plus supplementary and decoration views, placed by a
 * separate layout object and made just for the elements that meet the current bounds. Changes
 * mostly set flags: the counts, the layout and the views are marked stale, and ensureCounts,
 * ensureLayout and updateVisibleViewsNow bring them up to date in that order when an answer or a
 * layout pass is needed. The map of visible elements ties the parts together: a pass recycles what
 * left into reuse pools, then creates what came in. Taps and selection work on index paths, so
 * they also hold for items without a cell. Inserts, deletes, reloads and moves are gathered into a
 * batch, checked against the data source's new counts, and then animated or replaced by a full
 * reload.
 */
#include "ui/CollectionView.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Event.h"
#include "ui/Layer.h"
#include "ui/ListUpdateCheck.h"
#include "ui/Nib.h"
#include "ui/detail/ListSupport.h"

namespace ui {

namespace {

using detail::ListChange;

// The line break keeps the two parts apart in the joined key: kind "a" with identifier "bc" and
// kind "ab" with identifier "c" would otherwise both become "abc" and share one queue and one
// factory.
std::string supplementaryPoolKey(const std::string& kind, const std::string& identifier) {
    return kind + '\n' + identifier;
}

// Puts a recorded change into the before and after form that the layout receives. An insert has no
// before path and a delete no after path. A section change carries row 0 as a filler and sets the
// last field to true, so {section 2, row 0, true} means the whole of section 2 and not its first
// item.
CollectionViewUpdateItem updateItemFor(const ListChange& change) {
    using Action = CollectionViewUpdateItem::Action;
    CollectionViewUpdateItem item;
    switch (change.kind) {
        case ListChange::Kind::InsertSection:
            item = {Action::Insert, std::nullopt, IndexPath{change.section, 0}, true};
            break;
        case ListChange::Kind::DeleteSection:
            item = {Action::Delete, IndexPath{change.section, 0}, std::nullopt, true};
            break;
        case ListChange::Kind::ReloadSection:
            // A reload names the same path on both sides, exactly as it was recorded. Where the
            // element ends up after the other changes of the batch is worked out from the update
            // plan in applyBatch, not here.
            item = {Action::Reload, IndexPath{change.section, 0}, IndexPath{change.section, 0}, true};
            break;
        case ListChange::Kind::MoveSection:
            item = {Action::Move, IndexPath{change.section, 0}, IndexPath{change.toSection, 0}, true};
            break;
        case ListChange::Kind::InsertRow:
            item = {Action::Insert, std::nullopt, change.path, false};
            break;
        case ListChange::Kind::DeleteRow:
            item = {Action::Delete, change.path, std::nullopt, false};
            break;
        case ListChange::Kind::ReloadRow:
            item = {Action::Reload, change.path, change.path, false};
            break;
        case ListChange::Kind::MoveRow:
            item = {Action::Move, change.path, change.toPath, false};
            break;
    }
    return item;
}

// Where an element comes in from or goes to in an update; when the layout says nothing, it fades in or
// out where it stands (`current`).
LayoutAttributesPtr transitionAttributes(CollectionViewLayout& layout, bool appearing,
                                         CollectionElementCategory category, const std::string& kind,
                                         const IndexPath& indexPath, const LayoutAttributesPtr& current) {
    LayoutAttributesPtr attributes;
    switch (category) {
        case CollectionElementCategory::Cell:
            attributes = appearing ? layout.initialLayoutAttributesForAppearingItemAtIndexPath(indexPath)
                                   : layout.finalLayoutAttributesForDisappearingItemAtIndexPath(indexPath);
            break;
        case CollectionElementCategory::SupplementaryView:
            attributes =
                appearing
                    ? layout.initialLayoutAttributesForAppearingSupplementaryElementOfKind(kind, indexPath)
                    : layout.finalLayoutAttributesForDisappearingSupplementaryElementOfKind(kind, indexPath);
            break;
        case CollectionElementCategory::DecorationView:
            attributes =
                appearing
                    ? layout.initialLayoutAttributesForAppearingDecorationElementOfKind(kind, indexPath)
                    : layout.finalLayoutAttributesForDisappearingDecorationElementOfKind(kind, indexPath);
            break;
    }
    // The fallback works on a copy, because the given attributes are the ones the pass applies or
    // the visible element still holds; fading those directly would leave the element at alpha 0.
    // The result is null only if the layout gives nothing and there are no current attributes
    // either.
    if (!attributes && current) {
        attributes = current->copy();
        attributes->setAlpha(0);
    }
    return attributes;
}

}  // namespace

// Lives from the start of the outermost performBatchUpdates until its updates block has run.
// Nested calls and single insert or delete calls made inside the block add to the same list, in
// call order.
struct CollectionView::Batch {
    std::vector<ListChange> changes;
    bool againstUnloaded = false;  // the collection view had not read its counts when the batch began
};

CollectionView::CollectionView()
    : cellPool_(std::make_unique<detail::ReusePool<CollectionViewCell>>()),
      supplementaryPool_(std::make_unique<detail::ReusePool<CollectionReusableView>>()),
      decorationPool_(std::make_unique<detail::ReusePool<CollectionReusableView>>()) {}

// The layout is shared and may outlive this view, so its link back is cleared here.
CollectionView::~CollectionView() {
    if (layout_) layout_->collectionView_.reset();
}

void CollectionView::initWithFrame(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout) {
    ScrollView::initWithFrame(frame);
    setUpCollectionView(std::move(layout));
}

void CollectionView::initWithFrame(const gfx::Rect& frame) {
    initWithFrame(frame, CollectionViewFlowLayout::create());
}

void CollectionView::initWithCoder() {
    ScrollView::initWithCoder();
    setUpCollectionView(CollectionViewFlowLayout::create());
}

// Runs from the init methods and not from the constructor, since setCollectionViewLayout links the
// layout to this view through weak_from_this, which yields nothing until a shared pointer owns the
// object.
void CollectionView::setUpCollectionView(std::shared_ptr<CollectionViewLayout> layout) {
    setBackgroundColor(gfx::Color::black());
    // A null layout becomes a flow layout here, because setCollectionViewLayout refuses null and
    // the view would be left with no layout at all.
    setCollectionViewLayout(layout ? std::move(layout) : CollectionViewFlowLayout::create());
}

// ---- Layout ----

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    setCollectionViewLayout(std::move(layout), false, {});
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                                             std::function<void(bool)> completion) {
    // This strong reference serves two ends: it keeps the view alive while delegate callbacks run
    // below, and it is the pointer the new layout stores as its link back.
    auto keep = weak_from_this().lock();
    if (!layout) {
        VLOG_ERROR("a collection view needs a layout; the current one stays");
        return;
    }
    if (layout == layout_) {
        // The completion is posted, not called, so the caller never sees it run before this method
        // has returned, even when there is nothing to do.
        if (completion) fnd::RunLoop::main().post([completion] { completion(true); });
        return;
    }
    // A layout has a single link back to its view, so it can serve one collection view at a time.
    // Taking it over would leave the other view holding a layout that answers for this one.
    if (auto other = layout->collectionView(); other && other.get() != this) {
        VLOG_ERROR("the layout already belongs to another collection view; the current one stays");
        return;
    }
    // Decoration views belong to the old layout's registrations.
    std::vector<ElementKey> decorations;
    // The keys are gathered first because the next loop erases from the map, which would break the
    // iterator of a loop running over it.
    for (const auto& [key, element] : visible_) {
        if (key.category == CollectionElementCategory::DecorationView) decorations.push_back(key);
    }
    for (const auto& key : decorations) {
        auto element = visible_[key];
        visible_.erase(key);
        recycle(key, element.view);
    }
    // Must come after the loop above, since recycle puts the old layout's decoration views into
    // this pool. Left there, they would be handed out again for a kind of the same name in the new
    // layout.
    decorationPool_->clearQueues();
    if (layout_) layout_->collectionView_.reset();
    layout_ = std::move(layout);
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(keep);
    layoutValid_ = false;
    setNeedsLayout();
    // Cells and supplementary views stay in the map, so the pass below moves the same views to
    // their new places, and that is what an animated change shows. With nothing on screen yet, the
    // placing waits for the next layout pass.
    bool shown = !visible_.empty();
    if (animated && shown && View::areAnimationsEnabled()) {
        // The animations block runs before animate() returns; only the completion is kept.
        View::animate(
            kUpdateAnimationDuration,
            [this] { updateVisibleViewsNow(); },  // capture: synchronous, the block runs at once
            std::move(completion));
        return;
    }
    if (shown) updateVisibleViewsNow();
    if (completion) fnd::RunLoop::main().post([completion] { completion(true); });
}

// Marks the layout stale and does no work itself, so several invalidations in a row cost one
// prepareLayout, at the next layout pass or the next question that needs the layout.
void CollectionView::layoutInvalidated() {
    layoutValid_ = false;
    setNeedsLayout();
}

LayoutAttributesPtr CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) {
    // Comes first because it also loads the counts and may replace a stale layout. An index path
    // outside the counts gives null without asking the layout.
    ensureLayout();
    if (!layout_ || !isValidItem(indexPath)) return nullptr;
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

LayoutAttributesPtr CollectionView::layoutAttributesForSupplementaryElementOfKind(
    const std::string& kind, const IndexPath& indexPath) {
    ensureLayout();
    if (!layout_) return nullptr;
    return layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
}

// Nothing is asked of the new data source yet: the counts are read on next need, and the visible
// views are thrown away at the start of the next pass. The selection is left alone, unlike in
// reloadData.
void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    countsLoaded_ = false;
    viewsNeedReload_ = true;
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& delegate) {
    collectionDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
    // The flow layout takes its sizes from the delegate: a new one is asked at once. One that goes
    // leaves the layout as it is until something else invalidates it, so that a screen that stops
    // listening as it leaves keeps its look while it slides away.
    if (!delegate) return;
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::setBackgroundView(std::shared_ptr<View> view) {
    // When the helper reports no change, nothing more is needed. The frame is not set here:
    // updateVisibleViewsNow sets it to the bounds on each pass, so the background stays in place
    // while the content scrolls over it.
    if (!detail::replaceView(backgroundView_, std::move(view))) return;
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// ---- Registration and reuse ----

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    cellPool_->registerFactory(identifier, std::move(factory));
}

void CollectionView::registerNib(const std::string& nibName, const std::string& identifier) {
    cellPool_->registerFactory(identifier,
                               detail::nibFactory<CollectionViewCell>(nibName, "a collection view cell"));
}

void CollectionView::registerClassForSupplementaryViewOfKind(ReusableViewFactory factory,
                                                             const std::string& kind,
                                                             const std::string& identifier) {
    supplementaryPool_->registerFactory(supplementaryPoolKey(kind, identifier), std::move(factory));
}

void CollectionView::registerNibForSupplementaryViewOfKind(const std::string& nibName,
                                                           const std::string& kind,
                                                           const std::string& identifier) {
    registerClassForSupplementaryViewOfKind(
        detail::nibFactory<CollectionReusableView>(nibName, "a collection reusable view"), kind, identifier);
}

// Gives a cell in any case: one from the pool or the registered factory, or else a plain one.
// Called from within the data source's cellForItemAtIndexPath, it also gives the cell its size and
// place before the data source fills it in.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath& indexPath) {
    auto cell = detail::dequeue(*cellPool_, identifier, identifier);
    if (!cell) {
        if (!cellPool_->isRegistered(identifier)) {
            VLOG_ERROR("unable to dequeue a cell with identifier \"", identifier,
                       "\": register a nib or a class for it; a plain cell stands in");
        }
        cell = View::create<CollectionViewCell>();
        // Without an identifier recycle would not pool the cell, and a new one would be made each
        // time the item scrolls into view.
        cell->setReuseIdentifier(identifier);
    }
    LayoutAttributesPtr attributes;
    // True while makeView is asking the data source for this very item. The pass already holds the
    // attributes then, so the layout is not asked a second time. For another path, or a call from
    // outside a pass, the layout is asked below.
    if (creatingKey_ && creatingKey_->category == CollectionElementCategory::Cell &&
        creatingKey_->indexPath == indexPath) {
        attributes = creatingAttributes_;
    } else if (layout_ && isValidItem(indexPath)) {
        ensureLayout();
        attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath);
    }
    if (attributes) apply(*cell, *attributes);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const IndexPath& indexPath) {
    std::string key = supplementaryPoolKey(kind, identifier);
    auto view = detail::dequeue(*supplementaryPool_, key, identifier);
    if (!view) {
        if (!supplementaryPool_->isRegistered(key)) {
            VLOG_ERROR("unable to dequeue a supplementary view of kind \"", kind, "\" with identifier \"",
                       identifier, "\": register a nib or a class for it; a plain view stands in");
        }
        view = View::create<CollectionReusableView>();
        view->setReuseIdentifier(identifier);
    }
    // Attributes are applied only when the current pass is asking for this same kind and index
    // path. They are not null then, since the pass skips null attributes before it sets the
    // creating key. A view dequeued at any other time comes back unplaced.
    if (creatingKey_ && creatingKey_->category == CollectionElementCategory::SupplementaryView &&
        creatingKey_->kind == kind && creatingKey_->indexPath == indexPath) {
        apply(*view, *creatingAttributes_);
    }
    return view;
}

// ---- Data ----

std::vector<std::size_t> CollectionView::dataSourceCounts() {
    auto ds = dataSource();
    // No data source means no sections, which is a valid empty view and not an error.
    if (!ds) return {};
    return detail::readCounts([&] { return ds->numberOfSectionsInCollectionView(*this); },
                              [&](std::size_t s) { return ds->numberOfItemsInSection(*this, s); });
}

// The counts are a snapshot. They stay as read, whatever the data source does, until reloadData,
// setDataSource or a batch replaces them. The batch check depends on this, as it needs the old
// numbers after the data has changed. Fresh counts also make the layout stale, because it was
// computed from the earlier ones.
void CollectionView::ensureCounts() {
    if (countsLoaded_) return;
    counts_ = dataSourceCounts();
    countsLoaded_ = true;
    layoutValid_ = false;
}

// Drops the selection and all cached knowledge but asks nothing yet; the work happens in the next
// pass or query. Two calls in a row therefore cost one reload.
void CollectionView::reloadData() {
    selected_.clear();
    appearing_.clear();
    appearingSections_.clear();
    // Inside an updates block the recorded changes refer to content that is being given up. The
    // flag makes the outermost performBatchUpdates finish with a reload, so changes recorded later
    // in the same block are not checked or animated either.
    if (batch_) {
        batch_->changes.clear();
        batch_->againstUnloaded = true;
    }
    countsLoaded_ = false;
    viewsNeedReload_ = true;
    layoutValid_ = false;
    setNeedsLayout();
}

std::size_t CollectionView::numberOfSections() {
    ensureCounts();
    return counts_.size();
}

std::size_t CollectionView::numberOfItemsInSection(std::size_t section) {
    ensureCounts();
    return section < counts_.size() ? counts_[section] : 0;
}

bool CollectionView::isValidItem(const IndexPath& indexPath) {
    ensureCounts();
    return indexPath.section < counts_.size() && indexPath.row < counts_[indexPath.section];
}

// Brings the counts and then the layout up to date. It is cheap when nothing is stale, so query
// methods can call it freely.
void CollectionView::ensureLayout() {
    ensureCounts();
    if (!layout_ || layoutValid_) return;
    // Set before prepareLayout, so that a layout which asks this view for counts or attributes
    // while preparing does not start a second preparation. It also means an invalidation made
    // during the preparation survives and is honoured by the next call.
    layoutValid_ = true;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

// ---- Visible views ----

void CollectionView::apply(CollectionReusableView& view, const LayoutAttributes& attributes) {
    gfx::Rect b = view.bounds();
    if (b.size != attributes.size()) {
        b.size = attributes.size();
        view.setBounds(b);
    }
    if (view.center() != attributes.center()) view.setCenter(attributes.center());
    if (view.transform() != attributes.transform()) view.setTransform(attributes.transform());
    if (view.alpha() != attributes.alpha()) view.setAlpha(attributes.alpha());
    if (view.isHidden() != attributes.isHidden()) view.setHidden(attributes.isHidden());
    double z = static_cast<double>(attributes.zIndex());
    if (view.layer()->zPosition() != z) view.layer()->setZPosition(z);
    view.applyLayoutAttributes(attributes);
}

// Asks the data source for cells and supplementary views, and the pool or the layout for
// decoration views. A cell request never gives null, as an empty cell stands in. The other two may
// give null, and the pass then leaves that element out.
std::shared_ptr<CollectionReusableView> CollectionView::makeView(const ElementKey& key) {
    switch (key.category) {
        case CollectionElementCategory::Cell: {
            std::shared_ptr<CollectionViewCell> cell;
            if (auto ds = dataSource()) cell = ds->cellForItemAtIndexPath(*this, key.indexPath);
            if (!cell) {
                VLOG_ERROR("the collection view's data source gave no cell for item ",
                           toString(key.indexPath), "; an empty cell stands in");
                cell = View::create<CollectionViewCell>();
            }
            return cell;
        }
        case CollectionElementCategory::SupplementaryView: {
            std::shared_ptr<CollectionReusableView> view;
            if (auto ds = dataSource())
                view = ds->viewForSupplementaryElementOfKind(*this, key.kind, key.indexPath);
            // The insert succeeds once per kind, so the message is logged once. Without this it
            // would repeat on each pass, because an element with no view is never recorded as
            // visible and is asked for again.
            if (!view && reportedMissingKinds_.insert(key.kind).second) {
                VLOG_ERROR(
                    "the collection view's data source gave no view for the supplementary element of kind \"",
                    key.kind, "\" at ", toString(key.indexPath));
            }
            return view;
        }
        case CollectionElementCategory::DecorationView: {
            // Decoration views are pooled by kind alone, since the layout makes them and there is
            // no separate identifier. They are taken straight from the pool here, so
            // prepareForReuse is called by hand.
            if (auto view = decorationPool_->take(key.kind)) {
                view->prepareForReuse();
                return view;
            }
            auto view = layout_ ? layout_->makeDecorationViewOfKind(key.kind) : nullptr;
            if (!view) {
                if (reportedMissingKinds_.insert(key.kind).second) {
                    VLOG_ERROR("no decoration view is registered on the layout for the kind \"", key.kind,
                               "\"");
                }
                return nullptr;
            }
            view->setReuseIdentifier(key.kind);
            return view;
        }
    }
    return nullptr;
}

// Callers take the element out of the visible map first, so a delegate that queries the view from
// its callback no longer finds it. The delegate is told before the view is pooled; the other way
// round, a dequeue inside the callback could hand out the same view while it is still being
// reported.
void CollectionView::recycle(const ElementKey& key, const std::shared_ptr<CollectionReusableView>& view) {
    if (!view) return;
    view->removeFromSuperview();
    auto d = delegate();
    switch (key.category) {
        case CollectionElementCategory::Cell: {
            auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view);
            if (d && cell) d->didEndDisplayingCell(*this, cell, key.indexPath);
            if (cell && !cell->reuseIdentifier().empty()) cellPool_->enqueue(cell->reuseIdentifier(), cell);
            break;
        }
        case CollectionElementCategory::SupplementaryView:
            if (d) d->didEndDisplayingSupplementaryView(*this, view, key.kind, key.indexPath);
            if (!view->reuseIdentifier().empty()) {
                supplementaryPool_->enqueue(supplementaryPoolKey(key.kind, view->reuseIdentifier()), view);
            }
            break;
        case CollectionElementCategory::DecorationView:
            decorationPool_->enqueue(key.kind, view);
            break;
    }
}

void CollectionView::discardAllVisibleViews() {
    // The map is emptied before any callback runs, so recycle's delegate calls can neither see the
    // old views nor disturb this loop. The clear is needed because a moved-from map is not
    // guaranteed to be empty.
    auto all = std::move(visible_);
    visible_.clear();
    for (const auto& [key, element] : all) recycle(key, element.view);
}

// The central pass: it makes the visible views match the layout at the current bounds. It may call
// the data source, the delegate and the layout, all of which can call back into this view, and
// most of the ordering below exists for that reason.
void CollectionView::updateVisibleViewsNow() {
    // A callback that asks for visibleCells, for instance, lands here again. It returns at once
    // and sees the views placed so far, where a nested pass would change the map under the running
    // one.
    if (updatingVisibleViews_) return;
    auto keep = weak_from_this().lock();
    detail::FlagScope scope(updatingVisibleViews_);
    ensureLayout();
    if (viewsNeedReload_) {
        // Cleared before the views are discarded, so that a reloadData made from a
        // didEndDisplaying callback sets it again and is not lost.
        viewsNeedReload_ = false;
        discardAllVisibleViews();
    }
    const gfx::Rect visible = bounds();
    if (backgroundView_) backgroundView_->setFrame(visible);
    if (!layout_) return;

    // The map answers whether a key is wanted, while the vector keeps the layout's own order for
    // creating views. If the layout lists the same element twice, the first attributes win and the
    // second are ignored.
    std::map<ElementKey, LayoutAttributesPtr> wanted;
    std::vector<ElementKey> order;
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect(visible)) {
        if (!attributes) continue;
        ElementKey key{attributes->representedElementCategory(), attributes->representedElementKind(),
                       attributes->indexPath()};
        if (key.category == CollectionElementCategory::Cell) {
            // Cells are keyed with an empty kind whatever the layout reports, because the lookups
            // by index path in this class build their keys that way.
            key.kind.clear();
            if (!isValidItem(key.indexPath)) continue;  // the layout places an item the view does not show
        }
        if (wanted.emplace(key, attributes).second) order.push_back(key);
    }
    std::vector<ElementKey> leaving;
    for (const auto& [key, element] : visible_) {
        if (!wanted.count(key)) leaving.push_back(key);
    }
    // Leaving views are recycled before new ones are made, so they can be reused in the same pass.
    // If scrolling moves item 0 out and item 10 in, item 10 can get the cell that item 0 just gave
    // back.
    for (const auto& key : leaving) {
        auto element = visible_[key];
        visible_.erase(key);
        recycle(key, element.view);
    }

    auto d = delegate();
    for (const ElementKey& key : order) {
        if (viewsNeedReload_) break;  // a callback reloaded the view; the next pass starts over
        const LayoutAttributesPtr& attributes = wanted[key];
        auto found = visible_.find(key);
        // An element that is already shown keeps its view and just takes the new attributes. The
        // data source is not asked again, so changed content needs a reload to appear.
        if (found != visible_.end()) {
            apply(*found->second.view, *attributes);
            found->second.attributes = attributes;
            continue;
        }
        // Lets the dequeue methods recognise that they are being called for this element. The
        // pointer refers to the local vector, so it must be cleared as soon as makeView returns.
        creatingKey_ = &key;
        creatingAttributes_ = attributes;
        auto view = makeView(key);
        creatingKey_ = nullptr;
        creatingAttributes_.reset();
        // If the data source reloaded while making the view, the view belongs to outdated content
        // and is dropped before it is recorded or added.
        if (viewsNeedReload_) break;
        if (!view) continue;
        // Decides whether a new view enters with a transition. A cell is looked up by its exact
        // key, which is used up here. Other elements enter with their section, so inserting
        // section 2 also brings in its header. Outside an animated batch both sets are empty.
        bool appears = appearing_.erase(key) != 0 || (key.category != CollectionElementCategory::Cell &&
                                                      appearingSections_.count(key.indexPath.section));
        if (appears) {
            // Cannot be null: when the layout has no opinion, the helper falls back to a faded
            // copy of the attributes passed in, which were checked above.
            LayoutAttributesPtr initial =
                transitionAttributes(*layout_, true, key.category, key.kind, key.indexPath, attributes);
            // The starting look is set without animation and the final look right after it. Within
            // applyBatch's animation block the second step is what animates, for example from
            // alpha 0 to 1. Without the first step the view would have no defined start.
            View::performWithoutAnimation([&] { apply(*view, *initial); });
        }
        apply(*view, *attributes);
        if (key.category == CollectionElementCategory::Cell) {
            if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view)) {
                // A reused cell may still carry the state of the item it showed before. The
                // selection is taken from the set of index paths and the highlight is removed,
                // both before the delegate hears of the cell.
                bool selected = selected_.count(key.indexPath) != 0;
                if (cell->isHighlighted()) cell->setHighlighted(false);
                if (cell->isSelected() != selected) cell->setSelected(selected);
                // Recorded before willDisplayCell, so the delegate can already find the cell by
                // its index path, but added as a subview only afterwards, so changes made in the
                // callback are in place when it joins the view.
                visible_[key] = {view, attributes};
                if (d) d->willDisplayCell(*this, cell, key.indexPath);
            }
        } else {
            visible_[key] = {view, attributes};
            if (d && key.category == CollectionElementCategory::SupplementaryView) {
                d->willDisplaySupplementaryView(*this, view, key.kind, key.indexPath);
            }
        }
        if (view->superview().get() != this) addSubview(view);
    }
    orderManagedSubviews();
}

// The background first, then the elements by z-index (cells, then supplementary, then decoration views
// on ties), all below any other subview. Only misplaced views move, so a settled pass changes nothing.
void CollectionView::orderManagedSubviews() {
    std::vector<std::pair<const ElementKey*, const Element*>> elements;
    elements.reserve(visible_.size());
    for (const auto& [key, element] : visible_) elements.emplace_back(&key, &element);
    // Gives the back to front order. With a decoration view at z -1 and a cell and a header both
    // at 0, the result is decoration, cell, header. The sort is stable, so elements equal in z and
    // category keep the order of the map and do not swap places between passes.
    std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
        long za = a.second->attributes ? a.second->attributes->zIndex() : 0;
        long zb = b.second->attributes ? b.second->attributes->zIndex() : 0;
        if (za != zb) return za < zb;
        return static_cast<int>(a.first->category) < static_cast<int>(b.first->category);
    });
    std::vector<std::shared_ptr<View>> order;
    if (backgroundView_ && backgroundView_->superview().get() == this) order.push_back(backgroundView_);
    for (const auto& [key, element] : elements) order.push_back(element->view);
    detail::placeManagedSubviews(*this, order);
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    updateVisibleViewsNow();
}

void CollectionView::setBounds(const gfx::Rect& newBounds) {
    // Scrolling changes the bounds origin, so the layout is asked on each scroll step as well as
    // on a resize. It is asked before the change is made: bounds() still gives the old rectangle
    // and the argument the new one. A layout that is already stale need not be asked.
    if (layout_ && layoutValid_ && newBounds != bounds() &&
        layout_->shouldInvalidateLayoutForBoundsChange(newBounds)) {
        layoutValid_ = false;
    }
    ScrollView::setBounds(newBounds);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    // Like the other queries for visible views, this runs a pass first, so the answer fits the
    // current bounds and data. It can therefore call the data source and the delegate.
    updateVisibleViewsNow();
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [key, element] : visible_) {
        if (key.category != CollectionElementCategory::Cell) continue;
        if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(element.view)) cells.push_back(cell);
    }
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    updateVisibleViewsNow();
    std::vector<IndexPath> paths;
    for (const auto& [key, element] : visible_) {
        if (key.category == CollectionElementCategory::Cell) paths.push_back(key.indexPath);
    }
    return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
    updateVisibleViewsNow();
    // Finds shown items only. An item that exists but lies outside the visible area gives null, so
    // a null result does not mean the index path is invalid.
    auto it = visible_.find(ElementKey{CollectionElementCategory::Cell, {}, indexPath});
    if (it == visible_.end()) return nullptr;
    return std::dynamic_pointer_cast<CollectionViewCell>(it->second.view);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) {
    updateVisibleViewsNow();
    for (const auto& [key, element] : visible_) {
        if (key.category == CollectionElementCategory::Cell && element.view.get() == &cell)
            return key.indexPath;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point point) {
    ensureLayout();
    if (!layout_) return std::nullopt;
    std::optional<IndexPath> found;
    long topZ = 0;
    // The layout takes a rectangle, so a 1 by 1 one is asked for and each hit is tested again
    // against the exact point. At x 99.5 the rectangle reaches 100.5 and also meets an item
    // starting at 100, which the test then drops.
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect({point.x, point.y, 1, 1})) {
        if (!attributes || attributes->representedElementCategory() != CollectionElementCategory::Cell)
            continue;
        if (attributes->isHidden() || !attributes->frame().contains(point)) continue;
        if (!isValidItem(attributes->indexPath())) continue;
        // The highest z-index wins, and on a tie the element the layout lists later. The check for
        // a first hit is needed because topZ starts at 0, and an item with a negative z-index
        // would otherwise never be found.
        if (!found || attributes->zIndex() >= topZ) {
            found = attributes->indexPath();
            topZ = attributes->zIndex();
        }
    }
    return found;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleSupplementaryViewsOfKind(
    const std::string& kind) {
    updateVisibleViewsNow();
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    for (const auto& [key, element] : visible_) {
        if (key.category == CollectionElementCategory::SupplementaryView && key.kind == kind)
            views.push_back(element.view);
    }
    return views;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleSupplementaryElementsOfKind(
    const std::string& kind) {
    updateVisibleViewsNow();
    std::vector<IndexPath> paths;
    for (const auto& [key, element] : visible_) {
        if (key.category == CollectionElementCategory::SupplementaryView && key.kind == kind)
            paths.push_back(key.indexPath);
    }
    return paths;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(
    const std::string& kind, const IndexPath& indexPath) {
    updateVisibleViewsNow();
    auto it = visible_.find(ElementKey{CollectionElementCategory::SupplementaryView, kind, indexPath});
    return it == visible_.end() ? nullptr : it->second.view;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleDecorationViewsOfKind(
    const std::string& kind) {
    updateVisibleViewsNow();
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    for (const auto& [key, element] : visible_) {
        if (key.category == CollectionElementCategory::DecorationView && key.kind == kind)
            views.push_back(element.view);
    }
    return views;
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath,
                                             CollectionViewScrollPosition position, bool animated) {
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) {
        VLOG_ERROR("scrollToItemAtIndexPath: no item at ", toString(indexPath));
        return;
    }
    gfx::Rect f = attributes->frame();
    if (position == CollectionViewScrollPosition::None) {
        scrollRectToVisible(f, animated);
        return;
    }
    gfx::Rect b = bounds();
    gfx::EdgeInsets inset = contentInset();
    // Starts from the current offset, so an axis the position does not mention stays where it is.
    // Within one axis the tests run in order, so Top wins over CenteredVertically, and that over
    // Bottom, if several are set.
    gfx::Point target = b.origin;
    using P = CollectionViewScrollPosition;
    // Content insets shrink the area that counts as visible. With height 400, a top inset of 64
    // and an item centred at 500, the visible height is 336 and the target 500 - 168 - 64 = 268.
    // The visible part then runs from 332 to 668, with its middle at 500.
    if (hasAny(position, P::Top))
        target.y = f.minY() - inset.top;
    else if (hasAny(position, P::CenteredVertically))
        target.y = f.midY() - (b.height() - inset.top - inset.bottom) / 2 - inset.top;
    else if (hasAny(position, P::Bottom))
        target.y = f.maxY() - b.height() + inset.bottom;
    if (hasAny(position, P::Left))
        target.x = f.minX() - inset.left;
    else if (hasAny(position, P::CenteredHorizontally))
        target.x = f.midX() - (b.width() - inset.left - inset.right) / 2 - inset.left;
    else if (hasAny(position, P::Right))
        target.x = f.maxX() - b.width() + inset.right;
    gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    // Keeps the first and last items from pulling the content past its ends: an item near the
    // start cannot be centred and ends up as close as the range allows. std::clamp requires that
    // the minimum is not above the maximum.
    target = {std::clamp(target.x, min.x, max.x), std::clamp(target.y, min.y, max.y)};
    setContentOffset(target, animated);
}

// ---- Selection ----

void CollectionView::setItemSelected(const IndexPath& indexPath, bool selected) {
    // The set of index paths is the record of the selection and the cell merely mirrors it. An
    // item that is off screen can be selected, and its cell gets the state when a later pass
    // creates it. No delegate is called here; callers that act for the user do that themselves.
    if (selected)
        selected_.insert(indexPath);
    else
        selected_.erase(indexPath);
    auto it = visible_.find(ElementKey{CollectionElementCategory::Cell, {}, indexPath});
    if (it == visible_.end()) return;
    if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(it->second.view);
        cell && cell->isSelected() != selected) {
        cell->setSelected(selected);
    }
}

// The highlight lives in the cell alone and is not remembered. For an item that has no cell the
// call does nothing.
void CollectionView::setItemHighlighted(const IndexPath& indexPath, bool highlighted) {
    auto it = visible_.find(ElementKey{CollectionElementCategory::Cell, {}, indexPath});
    if (it == visible_.end()) return;
    if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(it->second.view);
        cell && cell->isHighlighted() != highlighted) {
        cell->setHighlighted(highlighted);
    }
}

// Selection by the program: the delegate is neither asked nor told, and allowsSelection_ is not
// consulted. No index path means that everything is deselected.
void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                                           CollectionViewScrollPosition position) {
    if (!indexPath) {
        // Loops over a copy, because setItemSelected erases from the set itself.
        auto all = selected_;
        for (const auto& p : all) setItemSelected(p, false);
        return;
    }
    if (!isValidItem(*indexPath)) {
        VLOG_ERROR("selectItemAtIndexPath: no item at ", toString(*indexPath));
        return;
    }
    if (!allowsMultipleSelection_) {
        auto others = selected_;
        for (const auto& p : others) {
            if (p != *indexPath) setItemSelected(p, false);
        }
    }
    setItemSelected(*indexPath, true);
    if (position != CollectionViewScrollPosition::None)
        scrollToItemAtIndexPath(*indexPath, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool animated) {
    setItemSelected(indexPath, false);
}

// Plays a whole tap without a finger, with the same delegate calls in the same order as a touch:
// should highlight, did highlight, did unhighlight, then the selection. It gives false if the item
// does not exist, selection is off or the delegate refuses.
bool CollectionView::tapItemAtIndexPath(const IndexPath& indexPath) {
    auto keep = weak_from_this().lock();
    updateVisibleViewsNow();
    if (!isValidItem(indexPath)) {
        VLOG_ERROR("tapItemAtIndexPath: no item at ", toString(indexPath));
        return false;
    }
    if (!allowsSelection_) return false;
    auto d = delegate();
    if (d && !d->shouldHighlightItemAtIndexPath(*this, indexPath)) return false;
    setItemHighlighted(indexPath, true);
    if (d) d->didHighlightItemAtIndexPath(*this, indexPath);
    setItemHighlighted(indexPath, false);
    if (d) d->didUnhighlightItemAtIndexPath(*this, indexPath);
    return finishTap(indexPath);
}

// The part shared by real touches and tapItemAtIndexPath. With multiple selection, a tap on a
// selected item deselects it. With single selection, if item 1 is selected and item 3 is tapped,
// the delegate sees shouldSelect for 3, didDeselect for 1, then didSelect for 3. Tapping the item
// already selected reports didSelect again without a deselect.
bool CollectionView::finishTap(const IndexPath& indexPath) {
    auto d = delegate();
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        if (d && !d->shouldDeselectItemAtIndexPath(*this, indexPath)) return false;
        setItemSelected(indexPath, false);
        if (d) d->didDeselectItemAtIndexPath(*this, indexPath);
        return true;
    }
    if (d && !d->shouldSelectItemAtIndexPath(*this, indexPath)) return false;
    if (!allowsMultipleSelection_) {
        // A copy is needed here both because setItemSelected erases from the set and because the
        // delegate may change the selection from its callback.
        auto others = selected_;
        for (const auto& p : others) {
            if (p == indexPath) continue;
            setItemSelected(p, false);
            if (d) d->didDeselectItemAtIndexPath(*this, p);
        }
    }
    setItemSelected(indexPath, true);
    if (d) d->didSelectItemAtIndexPath(*this, indexPath);
    return true;
}

// ---- Touches ----

void CollectionView::touchesBegan(const TouchList& touches, const Event* event) {
    if (touches.size() != 1) return;
    auto self = weak_from_this().lock();
    const auto& touch = touches.front();
    // The touch is remembered even when no item is hit, and the later touch methods compare
    // against it so that another finger is ignored. It is held weakly, so a touch that has gone
    // away matches nothing.
    trackedTouch_ = touch;
    touchedItem_.reset();
    if (!allowsSelection_) return;
    auto path = indexPathForItemAtPoint(touch->locationInView(self));
    if (!path) return;
    auto d = delegate();
    // A refusal leaves touchedItem_ empty, and touchesEnded then has nothing to select. Refusing
    // the highlight therefore refuses the tap as a whole.
    if (d && !d->shouldHighlightItemAtIndexPath(*this, *path)) return;
    touchedItem_ = path;
    setItemHighlighted(*path, true);
    if (d) d->didHighlightItemAtIndexPath(*this, *path);
}

void CollectionView::touchesMoved(const TouchList& touches, const Event* event) {
    if (!touchedItem_ || touches.empty() || touches.front() != trackedTouch_.lock()) return;
    auto self = weak_from_this().lock();
    auto path = indexPathForItemAtPoint(touches.front()->locationInView(self));
    // Small movements within the item keep the highlight. Once the finger leaves, the touch is
    // spent: touchedItem_ is cleared, so sliding back neither highlights nor selects the item.
    if (path == touchedItem_) return;
    releaseTouchedItem();
}

void CollectionView::touchesEnded(const TouchList& touches, const Event* event) {
    auto keep = weak_from_this().lock();
    if (touches.empty() || touches.front() != trackedTouch_.lock()) return;
    trackedTouch_.reset();
    // The highlight goes before the selection is settled, which fixes the order of the delegate
    // calls. The item is checked again because the data may have been reloaded while the finger
    // was down, or by the unhighlight callback.
    if (auto path = releaseTouchedItem(); path && isValidItem(*path)) finishTap(*path);
}

void CollectionView::touchesCancelled(const TouchList& touches, const Event* event) {
    trackedTouch_.reset();
    releaseTouchedItem();
}

// Takes the highlight off the item under the finger, if any, and tells which it was.
std::optional<IndexPath> CollectionView::releaseTouchedItem() {
    if (!touchedItem_) return std::nullopt;
    IndexPath path = *touchedItem_;
    // Cleared before the delegate is called, so a callback that leads back here finds nothing and
    // the unhighlight is reported once.
    touchedItem_.reset();
    setItemHighlighted(path, false);
    if (auto d = delegate()) d->didUnhighlightItemAtIndexPath(*this, path);
    return path;
}

// ---- Updates ----

void CollectionView::record(ListChange change) {
    recordAll({change});
}

// Within an updates block the changes are just stored. Outside one, the call wraps itself in a
// batch of its own: performBatchUpdates raises the depth, so the inner call takes the first
// branch. A lone insert thus goes through the same check and animation as a batch.
void CollectionView::recordAll(std::vector<ListChange> changes) {
    if (updateDepth_ > 0) {
        for (auto& change : changes) batch_->changes.push_back(change);
        return;
    }
    performBatchUpdates([&] { recordAll(std::move(changes)); });
}

// Blocks may nest; the changes are applied when the outermost one ends. The data source must
// already hold the new data by then, because its counts are read at that moment and compared with
// the counts from before.
void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool)> completion) {
    auto keep = weak_from_this().lock();
    if (updateDepth_++ == 0) {
        batch_ = std::make_unique<Batch>();
        // Noted before the block runs, since a query inside it could load the counts, which might
        // already be the new ones and useless as a starting point.
        batch_->againstUnloaded = !countsLoaded_;
    }
    if (updates) updates();
    bool consistent = true;
    bool animated = View::areAnimationsEnabled();
    if (--updateDepth_ == 0) {
        // Taken out of the member before it is applied, so a reloadData from applyBatch or from a
        // callback does not touch a batch that is already being processed.
        auto batch = std::move(batch_);
        if (batch->againstUnloaded) {
            // Nothing was shown from the old counts, so there is nothing to animate or check.
            reloadData();
            animated = false;
        } else {
            consistent = applyBatch(std::move(batch->changes), animated);
        }
    }
    // The completion receives false when the changes did not fit the data and the view reloaded
    // instead.
    detail::postCompletion(std::move(completion), consistent, animated, kUpdateAnimationDuration);
}

void CollectionView::insertSections(const IndexSet& sections) {
    recordAll(detail::sectionChanges(ListChange::Kind::InsertSection, sections));
}

void CollectionView::deleteSections(const IndexSet& sections) {
    recordAll(detail::sectionChanges(ListChange::Kind::DeleteSection, sections));
}

void CollectionView::reloadSections(const IndexSet& sections) {
    recordAll(detail::sectionChanges(ListChange::Kind::ReloadSection, sections));
}

void CollectionView::moveSection(std::size_t section, std::size_t newSection) {
    record({ListChange::Kind::MoveSection, section, newSection, {}, {}});
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    recordAll(detail::rowChanges(ListChange::Kind::InsertRow, indexPaths));
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    recordAll(detail::rowChanges(ListChange::Kind::DeleteRow, indexPaths));
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    recordAll(detail::rowChanges(ListChange::Kind::ReloadRow, indexPaths));
}

void CollectionView::moveItemAtIndexPath(const IndexPath& indexPath, const IndexPath& newIndexPath) {
    record({ListChange::Kind::MoveRow, 0, 0, indexPath, newIndexPath});
}

// Applies finished changes in a fixed order: check the plan, carry over the selection and the
// visible views, let the layout prepare, send off what leaves, then bring in what is new. Returns
// false if the plan did not fit and a reload took its place.
bool CollectionView::applyBatch(std::vector<ListChange> changes, bool animated) {
    auto keep = weak_from_this().lock();
    ensureCounts();
    if (changes.empty()) return true;
    // counts_ still holds the numbers from before the changes, while dataSourceCounts asks the
    // data source afresh. Calling ensureCounts for the new numbers would not work, as it returns
    // without reading once counts are loaded.
    detail::ListUpdatePlan plan =
        detail::planListUpdate(counts_, changes, dataSourceCounts(), "collection view", "item");
    if (!plan.consistent) {
        VLOG_ERROR(plan.error, " The collection view reloads its data instead.");
        // The mismatch is counted and posted as a notification with the error text, so it can be
        // noticed from outside. The reload then gives a correct view, without animation and
        // without the selection.
        ++inconsistentUpdates_;
        fnd::NotificationCenter::defaultCenter().post(kListViewInconsistentUpdateNotification, keep,
                                                      fnd::Dictionary{{"error", fnd::Value(plan.error)}});
        reloadData();
        return false;
    }
    animated = animated && layout_ && View::areAnimationsEnabled();
    // Stored before the layout prepares, so that it computes from the new numbers.
    counts_ = plan.newCounts;

    // Selection follows the items and not the positions. If item 3 is selected and item 1 of the
    // same section is deleted, the selected path becomes 2. A path with no new place is dropped.
    std::set<IndexPath> selected;
    for (const IndexPath& p : selected_) {
        if (auto moved = plan.newPathFor(p)) selected.insert(*moved);
    }
    selected_ = std::move(selected);

    // Elements that stay take their new index paths; the others leave.
    std::map<ElementKey, Element> kept;
    std::vector<std::pair<ElementKey, Element>> leaving;
    for (auto& [key, element] : visible_) {
        std::optional<IndexPath> moved;
        // A reloaded cell is treated as leaving, so that the pass below asks the data source for a
        // new one. Other elements are tied to their section: they move with it, keep their row
        // number, and leave if it is deleted or reloaded. The size check guards sections the map
        // does not cover.
        if (key.category == CollectionElementCategory::Cell) {
            if (!plan.reloadedOldRows.count(key.indexPath)) moved = plan.newPathFor(key.indexPath);
        } else if (key.indexPath.section < plan.sectionMap.size() &&
                   !plan.reloadedOldSections.count(key.indexPath.section)) {
            if (auto section = plan.sectionMap[key.indexPath.section])
                moved = IndexPath{*section, key.indexPath.row};
        }
        if (moved) {
            // The view is filed under its new path and not made again. After an insert at item 0,
            // the cell shown for item 0 becomes the one for item 1, and the pass then slides it
            // from its old place to the new one.
            ElementKey newKey = key;
            newKey.indexPath = *moved;
            kept[newKey] = element;
        } else {
            leaving.emplace_back(key, element);
        }
    }
    visible_ = std::move(kept);

    std::vector<CollectionViewUpdateItem> items;
    items.reserve(changes.size());
    for (const auto& change : changes) items.push_back(updateItemFor(change));
    // The layout hears of the changes before it prepares again, so prepareLayout and the later
    // questions about starting and final attributes can take them into account.
    // finalizeCollectionViewUpdates at the end closes this span.
    if (layout_) layout_->prepareForCollectionViewUpdates(items);
    layoutValid_ = false;
    ensureLayout();

    for (auto& [key, element] : leaving) {
        if (!animated) {
            recycle(key, element.view);
            continue;
        }
        // Uses the old index path, since the element has no new one. The layout is not null here,
        // because animated is true only if there is one.
        LayoutAttributesPtr final =
            transitionAttributes(*layout_, false, key.category, key.kind, key.indexPath, element.attributes);
        auto view = element.view;
        // The view is no longer in the visible map, so passes during the animation leave it alone.
        // The blocks hold it until the animation is over, and it is pooled only then; earlier, it
        // could be reused for another item while still fading out.
        View::animate(
            kUpdateAnimationDuration,
            [view, final] {
                if (final)
                    apply(*view, *final);
                else
                    view->setAlpha(0);
            },
            [weak = weak_from_this(), key = key, view](bool) {
                // The collection view may be gone by the time the animation ends, so it is held
                // weakly. In that case there is no pool or delegate left to serve, and the view is
                // just taken off its parent.
                if (auto self = std::static_pointer_cast<CollectionView>(weak.lock()))
                    self->recycle(key, view);
                else
                    view->removeFromSuperview();
            });
    }

    appearing_.clear();
    appearingSections_.clear();
    if (animated) {
        // These sets tell the pass which new views should enter with a transition. Inserted items
        // are listed by new path already, while reloaded ones are known by their old path and must
        // be mapped. If item 2 is reloaded and an item inserted before it, the entry is for item
        // 3.
        for (const IndexPath& p : plan.insertedNewRows)
            appearing_.insert({CollectionElementCategory::Cell, {}, p});
        for (const IndexPath& p : plan.reloadedOldRows) {
            if (auto moved = plan.newPathFor(p))
                appearing_.insert({CollectionElementCategory::Cell, {}, *moved});
        }
        appearingSections_ = plan.insertedNewSections;
        for (std::size_t s : plan.reloadedOldSections) {
            if (auto moved = plan.sectionMap[s]) appearingSections_.insert(*moved);
        }
        // One pass does both jobs in the same animation: kept views move to their new places, and
        // new views go from their starting look to their final one.
        View::animate(kUpdateAnimationDuration,
                      [this] { updateVisibleViewsNow(); });  // capture: synchronous, the block runs at once
    } else {
        updateVisibleViewsNow();
    }
    // Cleared straight away, so an inserted item that was outside the bounds does not play its
    // entrance when it is scrolled into view later.
    appearing_.clear();
    appearingSections_.clear();
    if (layout_) layout_->finalizeCollectionViewUpdates();
    // Asks for one more pass. It also covers a batch applied from inside a running pass, where
    // updateVisibleViewsNow above returned without doing anything.
    setNeedsLayout();
    return true;
}

}  // namespace ui

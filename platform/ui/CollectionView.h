#pragma once
// The collection view: items in sections placed by a layout object, with supplementary and decoration
// views, real reuse, selection and checked batch updates.
//
//   auto layout = ui::CollectionViewFlowLayout::create();
//   layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
//   auto strip = ui::CollectionView::create({0, 0, 320, 44}, layout);
//   strip->registerClass<TabCell>("TabCell");
//   strip->setDataSource(owner);                     // held weakly
//   strip->setDelegate(owner);                       // held weakly; also the scroll delegate
//   strip->reloadData();
//   strip->selectItemAtIndexPath(ui::IndexPath{0, 0}, false, ui::CollectionViewScrollPosition::None);
//
// Visibility. At each layout pass (and whenever visible views are asked for) the collection view
// prepares its layout if it was invalidated, takes the content size from it, asks it for the
// attributes of the elements in its bounds, and shows exactly those: cells from the data source,
// supplementary views from the data source (of any kind the layout uses, such as the flow layout's
// section headers or a custom "VLCollectionElementKindBlurBackground"), decoration views made from
// the layout's registrations. Views that leave the bounds are queued for reuse (the delegate hears
// didEndDisplaying...). Views stack by the attributes' z-index, below any other subview.
//
// Counts. numberOfSections and numberOfItemsInSection answer the counts the collection view shows:
// read from the data source on first use after reloadData, then changed only by updates. They stay
// apart from the data source's answers, which may already be newer (a fetched-results controller's
// change callbacks read the shown counts this way).
//
// Updates work as in the table view (TableView.h): the platform's index path convention, the
// consistency check against the data source's new counts, a logged error and a full reload for a
// batch that fails it. performBatchUpdates's completion runs once the batch's animation is over
// (kUpdateAnimationDuration on the clock; on the next turn of the run loop without animation), with
// finished false when the batch failed its check. Selection moves with the items; reloaded items keep
// theirs. reloadData clears the selection.
//
// Selection. selectItemAtIndexPath and deselectItemAtIndexPath are quiet (no delegate calls);
// selecting with the scroll position None does not scroll. A user's tap (a touch on an item, or
// tapItemAtIndexPath for the automation driver) asks shouldHighlight, then shouldSelect, deselects the
// other items in single selection (didDeselect) and calls didSelectItemAtIndexPath; in multiple
// selection a tap on a selected item asks shouldDeselect and deselects it.
//
// Content offsets are not clamped when set in code: negative offsets and offsets past the end are
// kept (a strip that starts 20 points in from its leading edge sits at offset -20).

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/BitmaskOperators.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewLayout.h"
#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

namespace ui {

class CollectionView;

namespace detail {
struct ListChange;
template <class V>
class ReusePool;
}  // namespace detail

// The platform's raw values.
enum class CollectionViewScrollPosition : unsigned {
    None = 0,
    Top = 1u << 0,
    CenteredVertically = 1u << 1,
    Bottom = 1u << 2,
    Left = 1u << 3,
    CenteredHorizontally = 1u << 4,
    Right = 1u << 5,
};
UI_BITMASK_OPERATORS(CollectionViewScrollPosition)

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    virtual std::size_t numberOfSectionsInCollectionView(CollectionView& collectionView) { return 1; }
    virtual std::size_t numberOfItemsInSection(CollectionView& collectionView, std::size_t section) = 0;
    // Answer a dequeued cell; nothing is reported as an error and shows an empty cell.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       const IndexPath& indexPath) = 0;
    // A dequeued view for each supplementary element the layout places; nothing leaves the place empty
    // (reported once as an error).
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(
        CollectionView& collectionView, const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }
};

class CollectionViewDelegate : public virtual ScrollViewDelegate {
  public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        return true;
    }
    virtual void didHighlightItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual void didUnhighlightItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual bool shouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        return true;
    }
    virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual bool shouldDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        return true;
    }
    virtual void didDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {}
    virtual void willDisplayCell(CollectionView& collectionView,
                                 const std::shared_ptr<CollectionViewCell>& cell,
                                 const IndexPath& indexPath) {}
    virtual void didEndDisplayingCell(CollectionView& collectionView,
                                      const std::shared_ptr<CollectionViewCell>& cell,
                                      const IndexPath& indexPath) {}
    virtual void willDisplaySupplementaryView(CollectionView& collectionView,
                                              const std::shared_ptr<CollectionReusableView>& view,
                                              const std::string& kind, const IndexPath& indexPath) {}
    virtual void didEndDisplayingSupplementaryView(CollectionView& collectionView,
                                                   const std::shared_ptr<CollectionReusableView>& view,
                                                   const std::string& kind, const IndexPath& indexPath) {}
};

class CollectionView : public ScrollView {
  public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ReusableViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    static constexpr double kUpdateAnimationDuration = 0.3;

    CollectionView();
    ~CollectionView() override;
    std::string className() const override { return "CollectionView"; }

    template <class T = CollectionView>
    static std::shared_ptr<T> create(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout) {
        auto view = std::make_shared<T>();
        static_cast<CollectionView&>(*view).initWithFrame(frame, std::move(layout));
        return view;
    }
    virtual void initWithFrame(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    // Without a layout: a flow layout (a nib then sets its own).
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    // ---- Layout ----
    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    // Animated: the views move to the new layout's attributes in one animation; the completion runs
    // after it (at once without animation, on the next turn of the run loop).
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                                 std::function<void(bool finished)> completion = {});
    // The layout's attributes (nothing for an index path the layout does not know).
    LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    LayoutAttributesPtr layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                      const IndexPath& indexPath);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return collectionDelegate_.lock(); }
    // A delegate set invalidates the layout (a flow layout asks it for sizes); clearing it does not.
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& delegate);

    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // ---- Registration and reuse ----
    template <class T>
    void registerClass(const std::string& identifier) {
        registerClass(
            CellFactory([] { return std::static_pointer_cast<CollectionViewCell>(View::create<T>()); }),
            identifier);
    }
    // An empty factory removes the registration.
    void registerClass(CellFactory factory, const std::string& identifier);
    // The nib's root view must be a CollectionViewCell.
    void registerNib(const std::string& nibName, const std::string& identifier);
    template <class T>
    void registerClassForSupplementaryViewOfKind(const std::string& kind, const std::string& identifier) {
        registerClassForSupplementaryViewOfKind(
            ReusableViewFactory(
                [] { return std::static_pointer_cast<CollectionReusableView>(View::create<T>()); }),
            kind, identifier);
    }
    void registerClassForSupplementaryViewOfKind(ReusableViewFactory factory, const std::string& kind,
                                                 const std::string& identifier);
    void registerNibForSupplementaryViewOfKind(const std::string& nibName, const std::string& kind,
                                               const std::string& identifier);

    // A queued cell (after prepareForReuse) or a new one of the registration, sized as the layout
    // places the item. An identifier without registration is a programming error: it is logged and a
    // plain cell answers.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               const IndexPath& indexPath);
    template <class T>
    std::shared_ptr<T> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath) {
        return std::dynamic_pointer_cast<T>(dequeueReusableCellWithReuseIdentifier(identifier, indexPath));
    }
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(
        const std::string& kind, const std::string& identifier, const IndexPath& indexPath);

    // ---- Data ----
    // Forgets the visible views (queued for reuse) and the selection; counts and views are read again
    // when next needed.
    void reloadData();
    // Batch updates that failed the consistency check (see ListUpdateCheck.h).
    std::size_t inconsistentUpdateCount() const { return inconsistentUpdates_; }
    std::size_t numberOfSections();
    std::size_t numberOfItemsInSection(std::size_t section);
    // Whether the counts shown have been read since the last reloadData. Asking for a count reads
    // them, so a caller that must not see the data source's newer counts asks this first.
    bool countsLoaded() const { return countsLoaded_; }

    // ---- Visible elements ----
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    // The visible cell of the item, or nothing.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    // The item whose cell is under the point (content coordinates), the topmost when several are.
    std::optional<IndexPath> indexPathForItemAtPoint(gfx::Point point);
    std::vector<std::shared_ptr<CollectionReusableView>> visibleSupplementaryViewsOfKind(
        const std::string& kind);
    std::vector<IndexPath> indexPathsForVisibleSupplementaryElementsOfKind(const std::string& kind);
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind,
                                                                            const IndexPath& indexPath);
    // The visible decoration views of a kind (for tests and the automation driver).
    std::vector<std::shared_ptr<CollectionReusableView>> visibleDecorationViewsOfKind(
        const std::string& kind);
    // Scrolls so that the item's frame sits as asked (None: as little as needed), within the range.
    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position,
                                 bool animated);

    // ---- Selection ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    // Quiet changes. Selecting nothing clears the selection.
    void selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                               CollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    // The user's tap on an item, with the delegate calls; says whether an item was selected or
    // deselected.
    bool tapItemAtIndexPath(const IndexPath& indexPath);

    // ---- Updates ----
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = {});
    void insertSections(const IndexSet& sections);
    void deleteSections(const IndexSet& sections);
    void reloadSections(const IndexSet& sections);
    void moveSection(std::size_t section, std::size_t newSection);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void moveItemAtIndexPath(const IndexPath& indexPath, const IndexPath& newIndexPath);

    // ---- View ----
    void layoutSubviews() override;
    // The rows (items) make the content size, not constraints.
    bool sizesContentFromConstraints() const override { return false; }
    void setBounds(const gfx::Rect& bounds) override;
    void touchesBegan(const TouchList& touches, const Event* event) override;
    void touchesMoved(const TouchList& touches, const Event* event) override;
    void touchesEnded(const TouchList& touches, const Event* event) override;
    void touchesCancelled(const TouchList& touches, const Event* event) override;

  private:
    friend class CollectionViewLayout;
    struct ElementKey {
        CollectionElementCategory category = CollectionElementCategory::Cell;
        std::string kind;
        IndexPath indexPath;
        auto operator<=>(const ElementKey&) const = default;
        bool operator==(const ElementKey&) const = default;
    };
    struct Element {
        std::shared_ptr<CollectionReusableView> view;
        LayoutAttributesPtr attributes;
    };
    struct Batch;

    void setUpCollectionView(std::shared_ptr<CollectionViewLayout> layout);
    void layoutInvalidated();
    std::vector<std::size_t> dataSourceCounts();
    void ensureCounts();
    void ensureLayout();
    void updateVisibleViewsNow();
    std::shared_ptr<CollectionReusableView> makeView(const ElementKey& key);
    void recycle(const ElementKey& key, const std::shared_ptr<CollectionReusableView>& view);
    void discardAllVisibleViews();
    void orderManagedSubviews();
    void record(detail::ListChange change);
    void recordAll(std::vector<detail::ListChange> changes);
    bool applyBatch(std::vector<detail::ListChange> changes, bool animated);
    std::size_t inconsistentUpdates_ = 0;
    bool isValidItem(const IndexPath& indexPath);
    void setItemSelected(const IndexPath& indexPath, bool selected);
    void setItemHighlighted(const IndexPath& indexPath, bool highlighted);
    bool finishTap(const IndexPath& indexPath);
    std::optional<IndexPath> releaseTouchedItem();
    static void apply(CollectionReusableView& view, const LayoutAttributes& attributes);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
    std::shared_ptr<View> backgroundView_;

    std::unique_ptr<detail::ReusePool<CollectionViewCell>> cellPool_;
    // Supplementary views by kind and identifier ("kind\n identifier"), decoration views by kind.
    std::unique_ptr<detail::ReusePool<CollectionReusableView>> supplementaryPool_;
    std::unique_ptr<detail::ReusePool<CollectionReusableView>> decorationPool_;

    bool countsLoaded_ = false;
    bool viewsNeedReload_ = false;
    std::vector<std::size_t> counts_;
    bool layoutValid_ = false;
    bool updatingVisibleViews_ = false;
    std::map<ElementKey, Element> visible_;
    // Elements of the running batch that come in from their initial attributes.
    std::set<ElementKey> appearing_;
    std::set<std::size_t> appearingSections_;  // their supplementary and decoration views too
    // The element being made during a pass, so that dequeuing places the view with its attributes.
    const ElementKey* creatingKey_ = nullptr;
    LayoutAttributesPtr creatingAttributes_;
    std::set<std::string> reportedMissingKinds_;

    std::unique_ptr<Batch> batch_;
    int updateDepth_ = 0;

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touchedItem_;
    std::weak_ptr<Touch> trackedTouch_;
};

}  // namespace ui

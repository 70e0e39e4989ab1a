/*
 * Shows fetched items as one-title rows, styled by isPad() either as a compact panel or as a
 * full-screen list. The base table controller does the loading and fetching; this class builds the
 * views, fills the cells and handles taps. On a pad the view's height is derived from the row
 * count, so it is fitted once the table has its data source and again when content arrives. The
 * selected item is matched by title, both as cells are filled and when the view appears. A tap
 * goes to the delegate if there is one, otherwise to catalog navigation.
 */
#include "Home/VLPopoverViewController.h"

#include "Model/VLItem.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIViewWithAlignmentRectInsets.h"
#include "Views/VLBlurView.h"
#include "Views/VLPopoverTableViewCell.h"
#include "foundation/Device.h"
#include "ui/Label.h"
#include "ui/Layer.h"

void VLPopoverViewController::initWithNibName(std::optional<std::string> nibName,
                                              const std::shared_ptr<fnd::Bundle>& bundle) {
    VLTableViewController::initWithNibName(std::move(nibName), bundle);
    if (isPad()) {
        setWillShowFailView(false);
        setCanShowCastBar(false);
    } else {
        setOverscrollDelegate(fnd::sharedSelf(this));
    }
}

void VLPopoverViewController::loadView() {
    // The nib: the blurred backdrop behind the table, on a view whose alignment insets can be set.
    auto root = ui::View::create<UIViewWithAlignmentRectInsets>(gfx::Rect{0, 0, 320, 480});
    blurView_ = ui::View::create<VLBlurView>(root->bounds());
    blurView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
    // Added before the table is loaded into the root, so the backdrop lies behind it.
    root->addSubview(blurView_);
    loadTableViewInto(root);
}

void VLPopoverViewController::viewDidLoad() {
    VLTableViewController::viewDidLoad();
    const auto& table = tableView();
    const auto& root = view();
    if (isPad()) {
        table->setRowHeight(kTabletRowHeight);
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);  // the rows make its height
        root->setBackgroundColor(gfx::Color::clear());
        table->setBackgroundColor(gfx::Color::clear());
        blurView_->setHidden(false);
        blurView_->setBlurBarStyle(ui::BarStyle::Black);
        table->setSeparatorColor(LumenoTheme::tableCellSeparatorColor());
        setAutomaticallyAdjustsScrollViewInsets(false);
        if (loadingView()) loadingView()->removeFromSuperview();
        // The root built in loadView has this type; with any other root the insets are simply
        // skipped.
        if (auto insets = std::dynamic_pointer_cast<UIViewWithAlignmentRectInsets>(root))
            insets->setAlignmentRectInsets({0, 3, 3, 3});
        root->layer()->setBorderWidth(2.0);
        root->layer()->setBorderColor(gfx::Color{0.5, 0.5, 0.5, 0.5});
    } else {
        table->setRowHeight(kPhoneRowHeight);
        root->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
        table->setBackgroundColor(gfx::Color::clear());
        blurView_->setHidden(true);
        table->setSeparatorColor(gfx::Color::clear());
    }
    // Registration precedes the reload because cellForRowAtIndexPath dequeues by this identifier.
    table->registerClass<VLPopoverTableViewCell>(kReuseIdentifier);
    auto self = fnd::sharedSelf(this);
    table->setDelegate(self);
    table->setDataSource(self);
    table->reloadData();
    if (isPad()) {
        // The panel is made as tall as its rows, so it has nothing to scroll. Fitting needs the
        // row height, the data source and the reload above, since the height is computed from what
        // the table reports.
        table->setScrollEnabled(false);
        fitHeightToRows();
    }
}

void VLPopoverViewController::viewWillAppear(bool animated) {
    VLTableViewController::viewWillAppear(animated);
    // On a pad the selection marks the current item, so it is restored at each appearance.
    if (isPad()) setSelectedRow();
}

void VLPopoverViewController::viewDidAppear(bool animated) {
    VLTableViewController::viewDidAppear(animated);
    if (isPad()) return;
    // On a phone the highlight only marks the row that was tapped, and it is cleared once the list
    // is back on screen.
    if (auto selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
}

// Counts section 0 alone: five rows on a pad give 42 * 5 = 210. Without a table or a section the
// height is 0.
double VLPopoverViewController::calculatedHeight() {
    const auto& table = tableView();
    if (!table || table->numberOfSections() == 0) return 0;
    return table->rowHeight() * static_cast<double>(table->numberOfRowsInSection(0));
}

void VLPopoverViewController::fitHeightToRows() {
    auto frame = view()->frame();
    // Only the height changes; origin and width stay as the container set them.
    frame.size.height = calculatedHeight();
    view()->setFrame(frame);
}

void VLPopoverViewController::setSelectedRow() {
    if (!selectedItem_ || !fetchedResultsController()) return;
    for (const auto& object : fetchedResultsController()->fetchedObjects()) {
        auto item = std::dynamic_pointer_cast<VLItem>(object);
        // Titles are compared, not object identity, so a different object for the same entry still
        // matches. With duplicate titles the first fetched one wins, and without a match the
        // table's selection is left as it is. The row is not scrolled to.
        if (item && item->title() == selectedItem_->title()) {
            if (auto path = fetchedResultsController()->indexPathForObject(*item))
                tableView()->selectRowAtIndexPath(ui::IndexPath::forRow(path->row, path->section), true,
                                                  ui::TableViewScrollPosition::None);
            return;
        }
    }
}

bool VLPopoverViewController::shouldShowLogoOverscroll() {
    // Without a theme the answer is false.
    return theme() && theme()->hasTranslucentBarForType(ThemeNavigationBarType::Default) && !isInTabView();
}

bool VLPopoverViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    // Read before the base call, which may bring in the first rows. The fit here covers that first
    // load; later changes are fitted in controllerDidChangeContent.
    bool hadRows = fetchedObjectCount() > 0;
    bool usable = VLTableViewController::loadSuccess(result);
    if (!hadRows && isPad()) fitHeightToRows();
    return usable;
}

void VLPopoverViewController::controllerDidChangeContent(store::FetchedResultsController& controller) {
    VLTableViewController::controllerDidChangeContent(controller);
    // The base class handles the change first, so that the fit measures the updated rows.
    if (isPad()) fitHeightToRows();
}

std::shared_ptr<ui::TableViewCell> VLPopoverViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier, indexPath);
    auto item = itemAtIndexPath(indexPath);
    if (!cell || !item) return cell;
    // Set to true or false for each cell, because a reused one may still carry the state of
    // another row.
    cell->setSelected(selectedItem_ && selectedItem_->title() == item->title());
    if (!isPad()) cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(item->title());
    return cell;
}

void VLPopoverViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto item = itemAtIndexPath(indexPath);
    if (!item) return;
    // The delegate is held weakly: if it has gone away, the tap falls through to navigation as
    // though none had been set.
    if (auto target = delegate()) {
        target->itemSelected(item);
        return;
    }
    navigateToCatalogItem(item, navigationSource(), item->title(), nullptr);
}

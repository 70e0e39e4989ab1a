#include "ScreenKit/VLTableViewController.h"

#include <algorithm>
#include <cmath>

#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "ScreenKit/VLSectionHeader.h"
#include "Theme/Theme.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/NibLoading.h"

void VLTableViewController::initWithNibName(std::optional<std::string> nibName,
                                            const std::shared_ptr<fnd::Bundle>& bundle) {
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
    setCanShowCastBar(true);
}

void VLTableViewController::loadView() {
    if (ui::Nib::exists(nibName().value_or(className()))) {
        VLBrowsingViewController::loadView();
        return;
    }
    loadTableViewInto(ui::View::create(gfx::Rect{0, 0, 320, 480}));
}

void VLTableViewController::loadTableViewInto(const std::shared_ptr<ui::View>& root) {
    // What the screen's nib holds: the table filling the view, wired to the screen.
    root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    auto table = ui::TableView::create(root->bounds(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
    root->addSubview(table);
    tableView_ = table;
    auto self = fnd::sharedSelf(this);
    table->setDataSource(self);
    table->setDelegate(self);
    setView(root);
}

void VLTableViewController::setupFetchedResultsController() {
    VLBrowsingViewController::setupFetchedResultsController();
    if (tableView_) tableView_->reloadData();
}

void VLTableViewController::viewDidLoad() {
    VLBrowsingViewController::viewDidLoad();
    auto parent = parentViewController();
    if (parent && parent->isNavigationController()) showSearchButton();
    if (auto controller = fetchedResultsController()) {
        controller->setDelegate(fnd::sharedSelf(this));
    }
    view()->setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    if (tableView_) {
        tableView_->setBackgroundColor(gfx::Color::clear());
        tableView_->setSeparatorColor(LumenoTheme::tableCellSeparatorColor());
        auto footer = ui::View::create(gfx::Rect{0, 0, 1, 1});
        footer->setBackgroundColor(gfx::Color::clear());
        tableView_->setTableFooterView(footer);
    }
    auto delegate = overscrollDelegate();
    if (delegate && delegate->shouldShowLogoOverscroll()) setUpOverscrollLogo();
}

void VLTableViewController::setUpOverscrollLogo() {
    if (!tableView_) return;
    tableView_->setAlwaysBounceVertical(true);
    // The logo lives in the room a pull opens above the first row. A fixed 64-point inset would clear a
    // translucent bar over the list, but the screen's view starts under the bar (no extended layout)
    // and the bars' share of the inset is the view controller's automatic one: an inset of our own
    // showed as an empty band above the first row at rest.
    const double inset = tableView_->contentInset().top;
    tableView_->setContentOffset({0, -inset});
    overscrollLogo_.installBelow(tableView_, view(), inset);
}

std::shared_ptr<VLItem> VLTableViewController::itemAtIndexPath(const ui::IndexPath& indexPath) const {
    const auto& controller = fetchedResultsController();
    if (!controller) return nullptr;
    // A path outside the results is logged by the controller.
    return std::dynamic_pointer_cast<VLItem>(
        controller->objectAtIndexPath({indexPath.section, indexPath.row}).valueOr(nullptr));
}

bool VLTableViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    bool usable = VLBrowsingViewController::loadSuccess(result);
    auto controller = fetchedResultsController();
    if (controller && controller->fetchedObjects().empty()) {
        (void)VLFetchedListAdapter::refetch(*controller);  // logged; the table shows what the fetch holds
        if (tableView_) tableView_->reloadData();
    }
    if (fetchedObjectCount() == 0)
        showNoDataMessage();
    else
        hideNoDataMessage();
    return usable;
}

void VLTableViewController::refreshDataInView() {
    auto controller = fetchedResultsController();
    if (!controller) return;
    controller->setDelegate({});
    (void)VLFetchedListAdapter::refetch(*controller);  // logged; the table shows what the fetch holds
    if (tableView_) tableView_->reloadData();
    controller->setDelegate(fnd::sharedSelf(this));
}

// ---- Table ----

std::size_t VLTableViewController::numberOfSectionsInTableView(ui::TableView&) {
    return VLFetchedListAdapter::numberOfSections(fetchedResultsController().get());
}

std::size_t VLTableViewController::numberOfRowsInSection(ui::TableView&, std::size_t section) {
    return VLFetchedListAdapter::numberOfObjects(fetchedResultsController().get(), section);
}

std::shared_ptr<ui::TableViewCell> VLTableViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                const ui::IndexPath&) {
    return nullptr;
}

std::optional<double> VLTableViewController::heightForHeaderInSection(ui::TableView& tableView, std::size_t) {
    // The sections the table shows, not what the fetch may already hold in the middle of a batch.
    return tableView.numberOfSections() < 2 ? 0 : kSectionHeaderHeight;
}

std::shared_ptr<ui::View> VLTableViewController::viewForHeaderInSection(ui::TableView&, std::size_t section) {
    auto header = ui::loadInstanceFromNib<VLSectionHeader>(VLSectionHeader::kNibName);
    if (!header) header = ui::View::create<VLSectionHeader>();
    if (theme()) header->apply(*theme());
    // The section's own index title: the list of titles holds each letter once, so a letter whose
    // run comes back later (or a section without a key) would shift every header after it.
    std::string title;
    if (const auto& controller = fetchedResultsController();
        controller && section < controller->sections().size())
        title = controller->sections()[section]->indexTitle();
    if (header->titleLabel()) header->titleLabel()->setText(title);
    return header;
}

void VLTableViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (auto item = itemAtIndexPath(indexPath)) navigateToCatalogItem(item, navigationSource(), nullptr);
}

void VLTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto delegate = overscrollDelegate();
    if (!delegate || !delegate->shouldShowLogoOverscroll()) return;
    overscrollLogo_.follow(scrollView);
}

// ---- Fetch changes ----

void VLTableViewController::controllerWillChangeContent(store::FetchedResultsController&) {
    adapter_.willChangeContent();
    inBatch_ = tableView_ != nullptr;
}

void VLTableViewController::controllerDidChangeObject(store::FetchedResultsController&,
                                                      const std::shared_ptr<store::Object>&,
                                                      std::optional<store::IndexPath> indexPath,
                                                      store::ChangeType type,
                                                      std::optional<store::IndexPath> newIndexPath) {
    if (inBatch_) adapter_.didChangeObject(indexPath, type, newIndexPath);
}

void VLTableViewController::controllerDidChangeSection(store::FetchedResultsController&,
                                                       const store::SectionInfo&, std::size_t sectionIndex,
                                                       store::ChangeType type) {
    if (inBatch_) adapter_.didChangeSection(sectionIndex, type);
}

void VLTableViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    if (tableView_ && inBatch_) {
        inBatch_ = false;
        adapter_.applyTo(*tableView_);
    }
    if (fetchedObjectCount() == 0) {
        // Checked again when the delay is over: rows that came back meanwhile keep the label away.
        auto weak = std::weak_ptr<VLTableViewController>(fnd::sharedSelf(this));
        fnd::dispatchMainAfter(kNoDataDelay, [weak] {
            auto self = weak.lock();
            if (self && self->fetchedObjectCount() == 0) self->showNoDataMessage();
        });
    } else {
        hideNoDataMessage();
    }
}

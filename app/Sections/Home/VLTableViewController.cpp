/*
 * Shows the items of a fetched results controller as table rows, with the table built in code when
 * the screen has no nib. Unlike a recorded batch, changes go straight to the table: the
 * will-change call opens an update, the object and section calls edit rows and sections, and the
 * did-change call closes it. The inBatch_ flag ties these calls together, and selectedPath_
 * carries the selected row across the update. Loads and refreshes fetch again and reload the table
 * instead. A logo below the table reacts to pulling down.
 */
#include "Sections/Home/VLTableViewController.h"

#include <algorithm>
#include <cmath>

#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "Sections/Home/VLSectionHeader.h"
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

namespace {

ui::IndexPath toUI(const store::IndexPath& path) {
    // forRow takes the row first and the section second, the reverse of the order in which the
    // store path is usually written.
    return ui::IndexPath::forRow(path.row, path.section);
}

constexpr auto kRowAnimation = ui::TableViewRowAnimation::Automatic;

}  // namespace

void VLTableViewController::initWithNibName(std::optional<std::string> nibName,
                                            const std::shared_ptr<fnd::Bundle>& bundle) {
    VLBrowsingViewController::initWithNibName(std::move(nibName), bundle);
    setCanShowCastBar(true);
}

void VLTableViewController::loadView() {
    // The nib is looked up by the screen's own name, or by its class name if it has none. Without
    // such a nib the view starts at 320 by 480 and relies on the autoresizing masks to follow its
    // container.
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
    // The member is set before the table gets its data source and delegate, so callbacks into the
    // screen can already use tableView_.
    tableView_ = table;
    auto self = fnd::sharedSelf(this);
    table->setDataSource(self);
    table->setDelegate(self);
    setView(root);
}

void VLTableViewController::setupFetchedResultsController() {
    VLBrowsingViewController::setupFetchedResultsController();
    // The table drops its old counts and asks the new controller for sections and rows.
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
        // A plain table fills the space below its last row with separators for empty rows; a tiny
        // clear footer stops that.
        auto footer = ui::View::create(gfx::Rect{0, 0, 1, 1});
        footer->setBackgroundColor(gfx::Color::clear());
        tableView_->setTableFooterView(footer);
    }
    auto delegate = overscrollDelegate();
    // viewDidLoad runs once for a loaded view, so no test for an existing logo is made here.
    if (delegate && delegate->shouldShowLogoOverscroll()) setUpOverscrollLogo();
}

void VLTableViewController::setUpOverscrollLogo() {
    if (!tableView_) return;
    tableView_->setAlwaysBounceVertical(true);
    tableView_->setContentInset({kOverscrollInset, 0, 0, 0});
    tableView_->setScrollIndicatorInsets({kOverscrollInset, 0, 0, 0});
    // Puts the table at its resting position for the new inset, so that offset plus inset is 0
    // before the user pulls.
    tableView_->setContentOffset({0, -kOverscrollInset});

    auto icon = ui::View::create<ui::ImageView>();
    if (auto theme = ProfileManager::themeForActiveProfile()) theme->applyToPlaceholderImageView(*icon);
    icon->setTranslatesAutoresizingMaskIntoConstraints(false);
    icon->setAlpha(0);
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    const auto& root = view();
    // The icon joins the root before the constraints that relate the two are added. It lies under
    // the table, whose clear background lets it show.
    root->insertSubviewBelowSubview(icon, tableView_);
    gfx::Size size = icon->image() ? icon->image()->size() : gfx::Size{};
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    topOverscroll_ =
        ui::LayoutConstraint::constraintWithItem(icon, A::Top, R::Equal, root, A::Top, 1, kOverscrollInset);
    widthOverscroll_ = ui::LayoutConstraint::constraintWithItem(icon, A::Width, R::Equal, nullptr,
                                                                A::NotAnAttribute, 1, size.width);
    heightOverscroll_ = ui::LayoutConstraint::constraintWithItem(icon, A::Height, R::Equal, nullptr,
                                                                 A::NotAnAttribute, 1, size.height);
    root->addConstraint(topOverscroll_);
    root->addConstraint(
        ui::LayoutConstraint::constraintWithItem(icon, A::CenterX, R::Equal, root, A::CenterX));
    icon->addConstraint(widthOverscroll_);
    icon->addConstraint(heightOverscroll_);
    // Set last on purpose: scrollViewDidScroll returns while this is null, so a scroll callback
    // caused by the inset and offset changes above does not meet half-built constraints.
    overscrollIcon_ = icon;
}

std::shared_ptr<VLItem> VLTableViewController::itemAtIndexPath(const ui::IndexPath& indexPath) const {
    const auto& controller = fetchedResultsController();
    if (!controller) return nullptr;
    // The result is null for an object that is not a VLItem, and a tap on such a row does nothing.
    return std::dynamic_pointer_cast<VLItem>(
        controller->objectAtIndexPath({indexPath.section, indexPath.row}));
}

bool VLTableViewController::loadSuccess(const std::shared_ptr<fnd::Object>& result) {
    bool usable = VLBrowsingViewController::loadSuccess(result);
    auto controller = fetchedResultsController();
    // Only an empty controller is fetched again. When it already holds rows, the table is left as
    // it is, with its selection and scroll position.
    if (controller && controller->fetchedObjects().empty()) {
        if (auto error = controller->performFetch())
            VLOG_ERROR("Failed to update fetch controller ", error->description());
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
    // Without a delegate, the fetch cannot open an update on the table just before the full
    // reload. The delegate returns once the table shows the new rows.
    controller->setDelegate({});
    (void)controller->performFetch();
    if (tableView_) tableView_->reloadData();
    controller->setDelegate(fnd::sharedSelf(this));
}

// ---- Table ----

std::size_t VLTableViewController::numberOfSectionsInTableView(ui::TableView&) {
    const auto& controller = fetchedResultsController();
    return controller ? controller->sections().size() : 0;
}

std::size_t VLTableViewController::numberOfRowsInSection(ui::TableView&, std::size_t section) {
    const auto& controller = fetchedResultsController();
    // A section beyond those the controller holds reports 0 rows rather than being read out of
    // range.
    if (!controller || section >= controller->sections().size()) return 0;
    return controller->sections()[section]->numberOfObjects();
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
    // Falls back to a header made in code when the nib gives none. Such a header may have no title
    // label, hence the test before the text is set.
    if (!header) header = ui::View::create<VLSectionHeader>();
    if (theme()) header->apply(*theme());
    std::vector<std::string> titles;
    if (const auto& controller = fetchedResultsController()) titles = controller->sectionIndexTitles();
    // The title list can be shorter than the section list, or empty without a controller; the
    // header then gets an empty text.
    if (header->titleLabel()) header->titleLabel()->setText(section < titles.size() ? titles[section] : "");
    return header;
}

void VLTableViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (auto item = itemAtIndexPath(indexPath)) navigateToCatalogItem(item, navigationSource(), nullptr);
}

void VLTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto delegate = overscrollDelegate();
    // The constraints are created before overscrollIcon_ is set, so past this test all three
    // exist.
    if (!delegate || !delegate->shouldShowLogoOverscroll() || !overscrollIcon_ || !topOverscroll_) return;
    gfx::Size size = overscrollIcon_->image() ? overscrollIcon_->image()->size() : gfx::Size{};
    double w = size.width;
    double h = size.height;
    double inset = scrollView.contentInset().top;
    overscrollIcon_->setBackgroundColor(gfx::Color::clear());
    // Zero is reached after a pull of a quarter of the image height plus 20 points. For an image
    // 120 high that is 50 points, and a pull of 150 gives -150 + 30 + 20 = -100.
    double pull = scrollView.contentOffset().y + inset + h * 0.25 + 20;
    if (pull < 0) {
        // With d = 100 and an image of 160 by 120, alpha is held at 0.2 and the top is inset + 50.
        // The width would be 140 but stops at 120, and the height would be 130 but stops at 90.
        double d = std::fabs(pull);
        overscrollIcon_->setAlpha(std::min(d / 100, 0.2));
        topOverscroll_->setConstant(std::max(inset + 15, inset + d * 0.5));
        widthOverscroll_->setConstant(std::min(w * 0.75, d + w * 0.25));
        heightOverscroll_->setConstant(std::min(h * 0.75, d + h * 0.25));
    } else {
        // Matches the state at d = 0, a quarter-size invisible logo 15 points below the inset, so
        // the next pull starts smoothly.
        overscrollIcon_->setAlpha(0);
        topOverscroll_->setConstant(inset + 15);
        widthOverscroll_->setConstant(w * 0.25);
        heightOverscroll_->setConstant(h * 0.25);
    }
}

// ---- Fetch changes ----

void VLTableViewController::controllerWillChangeContent(store::FetchedResultsController&) {
    // Forgets the row kept for an earlier batch, which would otherwise be selected again at the
    // end of this one.
    selectedPath_.reset();
    if (!tableView_) return;
    tableView_->beginUpdates();
    // Records that beginUpdates was called, so that endUpdates is called exactly when there is an
    // update to close, even if the table appears in the middle of a batch.
    inBatch_ = true;
}

void VLTableViewController::controllerDidChangeObject(store::FetchedResultsController&,
                                                      const std::shared_ptr<store::Object>&,
                                                      std::optional<store::IndexPath> indexPath,
                                                      store::ChangeType type,
                                                      std::optional<store::IndexPath> newIndexPath) {
    if (!tableView_ || !inBatch_) return;
    // Read before the edit below, because moving or reloading the row can change what the table
    // reports as selected.
    auto selected = tableView_->indexPathForSelectedRow();
    switch (type) {
        case store::ChangeType::Insert:
            if (newIndexPath) tableView_->insertRowsAtIndexPaths({toUI(*newIndexPath)}, kRowAnimation);
            break;
        case store::ChangeType::Delete:
            if (indexPath) tableView_->deleteRowsAtIndexPaths({toUI(*indexPath)}, kRowAnimation);
            break;
        case store::ChangeType::Move:
            if (indexPath && newIndexPath) {
                // If the selected row 2 moves to row 5 of its section, row 5 is remembered and
                // selected after the batch. With no selection the comparison is false and nothing
                // is kept.
                if (selected == toUI(*indexPath)) selectedPath_ = toUI(*newIndexPath);
                tableView_->moveRowAtIndexPath(toUI(*indexPath), toUI(*newIndexPath));
            }
            break;
        case store::ChangeType::Update:
            if (indexPath) {
                tableView_->reloadRowsAtIndexPaths({toUI(*indexPath)}, kRowAnimation);
                // Reloaded rows lose their selection; the row keeps its place after the batch.
                if (selected == toUI(*indexPath)) selectedPath_ = toUI(newIndexPath.value_or(*indexPath));
            }
            break;
    }
}

void VLTableViewController::controllerDidChangeSection(store::FetchedResultsController&,
                                                       const store::SectionInfo&, std::size_t sectionIndex,
                                                       store::ChangeType type) {
    if (!tableView_ || !inBatch_) return;
    // Only inserted and deleted sections edit the table; other change types pass without effect.
    if (type == store::ChangeType::Insert)
        tableView_->insertSections(ui::IndexSet(sectionIndex), kRowAnimation);
    else if (type == store::ChangeType::Delete)
        tableView_->deleteSections(ui::IndexSet(sectionIndex), kRowAnimation);
}

void VLTableViewController::controllerDidChangeContent(store::FetchedResultsController&) {
    if (tableView_ && inBatch_) {
        // Cleared before the update closes, so a change reported while endUpdates runs is not
        // taken as part of this batch.
        inBatch_ = false;
        tableView_->endUpdates();
    }
    if (fetchedObjectCount() == 0) {
        // Checked again when the delay is over: rows that came back meanwhile keep the label away.
        auto weak = std::weak_ptr<VLTableViewController>(fnd::sharedSelf(this));
        // The weak pointer lets the screen go away during the delay, in which case the check does
        // nothing.
        fnd::dispatchMainAfter(kNoDataDelay, [weak] {
            auto self = weak.lock();
            if (self && self->fetchedObjectCount() == 0) self->showNoDataMessage();
        });
    } else {
        hideNoDataMessage();
    }
    // This has to follow endUpdates, as the kept path counts rows as they stand after the batch.
    // The row is selected without animation or scrolling.
    if (tableView_ && selectedPath_)
        tableView_->selectRowAtIndexPath(selectedPath_, false, ui::TableViewScrollPosition::None);
}

/*
 * Turns one batch of fetched-results callbacks into updates of a table or a grid.
 * willChangeContent empties the recorded lists, the two didChange methods fill them, and one
 * applyTo call replays and empties them again, so the calls must come in that order. A table gets
 * section and row changes in one update block, while a grid gets item changes only and reloads
 * when a section changed. The count and consistency functions work from the controller they are
 * given, not from the recorded lists.
 */
#include "ScreenKit/VLFetchedListAdapter.h"

#include "foundation/Log.h"
#include "ui/CollectionView.h"
#include "ui/TableView.h"

namespace {

ui::IndexPath toUI(const store::IndexPath& path) {
    return ui::IndexPath::forRow(path.row, path.section);
}

constexpr auto kRowAnimation = ui::TableViewRowAnimation::Automatic;

}  // namespace

void VLFetchedListAdapter::willChangeContent() {
    objectChanges_.clear();
    sectionChanges_.clear();
    selectedPath_.reset();
}

// Records one change with its paths converted for the list. indexPath holds the new place for an
// insert and the old place for the other types. A change that lacks a path it needs is dropped, so
// a recorded Move has a newIndexPath, which both applyTo methods dereference without a test.
void VLFetchedListAdapter::didChangeObject(std::optional<store::IndexPath> indexPath, store::ChangeType type,
                                           std::optional<store::IndexPath> newIndexPath) {
    VLListObjectChange change;
    change.type = type;
    switch (type) {
        case store::ChangeType::Insert:
            if (!newIndexPath) return;
            change.indexPath = toUI(*newIndexPath);
            break;
        case store::ChangeType::Delete:
            if (!indexPath) return;
            change.indexPath = toUI(*indexPath);
            break;
        case store::ChangeType::Update:
            if (!indexPath) return;
            change.indexPath = toUI(*indexPath);
            // A row updated in place may still be reported with where it ends.
            if (newIndexPath) change.newIndexPath = toUI(*newIndexPath);
            break;
        case store::ChangeType::Move:
            if (!indexPath || !newIndexPath) return;
            change.indexPath = toUI(*indexPath);
            change.newIndexPath = toUI(*newIndexPath);
            break;
    }
    objectChanges_.push_back(change);
}

void VLFetchedListAdapter::didChangeSection(std::size_t sectionIndex, store::ChangeType type) {
    VLListSectionChange change;
    change.sectionIndex = sectionIndex;
    // Other types leave the record's default type in place. The record is still added, and for a
    // grid its mere presence means a reload.
    if (type == store::ChangeType::Insert || type == store::ChangeType::Delete) change.type = type;
    sectionChanges_.push_back(change);
}

// Replays the batch between beginUpdates and endUpdates, sections before rows, and carries the
// selection across rows that are moved or reloaded.
void VLFetchedListAdapter::applyTo(ui::TableView& table) {
    selectedPath_.reset();
    table.beginUpdates();
    for (const auto& section : sectionChanges_) {
        if (section.type == store::ChangeType::Insert)
            table.insertSections(ui::IndexSet(section.sectionIndex), kRowAnimation);
        else if (section.type == store::ChangeType::Delete)
            table.deleteSections(ui::IndexSet(section.sectionIndex), kRowAnimation);
    }
    for (const auto& change : objectChanges_) {
        // Read before the change is applied, since a reload would already have cleared it. If the
        // selected row 2 moves to row 5, selectedPath_ becomes row 5 and is selected once the
        // updates end.
        const auto selected = table.indexPathForSelectedRow();
        switch (change.type) {
            case store::ChangeType::Insert:
                table.insertRowsAtIndexPaths({change.indexPath}, kRowAnimation);
                break;
            case store::ChangeType::Delete:
                table.deleteRowsAtIndexPaths({change.indexPath}, kRowAnimation);
                break;
            case store::ChangeType::Move:
                if (selected == change.indexPath) selectedPath_ = change.newIndexPath;
                table.moveRowAtIndexPath(change.indexPath, *change.newIndexPath);
                break;
            case store::ChangeType::Update:
                table.reloadRowsAtIndexPaths({change.indexPath}, kRowAnimation);
                // Reloaded rows lose their selection; the row keeps its place after the batch.
                if (selected == change.indexPath)
                    selectedPath_ = change.newIndexPath.value_or(change.indexPath);
                break;
        }
    }
    // Emptied before endUpdates, so whatever that call sets off finds no pending changes here.
    objectChanges_.clear();
    sectionChanges_.clear();
    table.endUpdates();
    // Waits until after endUpdates because selectedPath_ is a position in the updated table. The
    // selection is restored without animation or scrolling.
    if (selectedPath_) table.selectRowAtIndexPath(selectedPath_, false, ui::TableViewScrollPosition::None);
}

// Must run before the batch is applied, because it compares the last change with the counts the
// grid still shows. With no items shown, an insert returns true; with one shown, a delete does;
// with three shown, neither does.
bool VLFetchedListAdapter::lastChangeNeedsGridReload(ui::CollectionView& grid) const {
    if (objectChanges_.empty()) return false;
    const auto& change = objectChanges_.back();
    const std::size_t section = change.indexPath.section;
    // A section the grid does not have yet counts as empty and is never asked for its items, so an
    // insert into it also calls for a reload.
    const std::size_t shown = section < grid.numberOfSections() ? grid.numberOfItemsInSection(section) : 0;
    switch (change.type) {
        case store::ChangeType::Insert:
            return shown == 0;
        case store::ChangeType::Delete:
            return shown == 1;
        case store::ChangeType::Move:
        case store::ChangeType::Update:
            return false;
    }
    return false;
}

// Picks between a reload and an animated batch, and tells the caller which it was. The recorded
// changes are dropped on every path. Without a grid, object changes alone give Nothing, while a
// section change still reports Reloaded.
VLFetchedListAdapter::GridUpdate VLFetchedListAdapter::applyTo(ui::CollectionView* grid) {
    GridUpdate update = GridUpdate::Nothing;
    if (!sectionChanges_.empty()) {
        if (grid) grid->reloadData();
        update = GridUpdate::Reloaded;
    } else if (!objectChanges_.empty() && grid) {
        // A grid that shows nothing from its old counts yet has nothing to animate from.
        if (!grid->countsLoaded() || lastChangeNeedsGridReload(*grid) || !grid->window()) {
            grid->reloadData();
            update = GridUpdate::Reloaded;
        } else {
            // The block works on its own copy, so clearing or refilling the member list cannot
            // disturb the loop.
            const auto changes = objectChanges_;
            grid->performBatchUpdates([grid, changes] {  // capture: synchronous (runs inside the call)
                for (const auto& change : changes) {
                    switch (change.type) {
                        case store::ChangeType::Insert:
                            grid->insertItemsAtIndexPaths({change.indexPath});
                            break;
                        case store::ChangeType::Delete:
                            grid->deleteItemsAtIndexPaths({change.indexPath});
                            break;
                        case store::ChangeType::Move:
                            grid->moveItemAtIndexPath(change.indexPath, *change.newIndexPath);
                            break;
                        case store::ChangeType::Update:
                            grid->reloadItemsAtIndexPaths({change.indexPath});
                            break;
                    }
                }
            });
            update = GridUpdate::Animated;
        }
    }
    objectChanges_.clear();
    sectionChanges_.clear();
    return update;
}

// A failed fetch is logged here and also returned, so callers need not log it but can still react.
fnd::Result<void> VLFetchedListAdapter::refetch(store::FetchedResultsController& controller) {
    auto fetched = controller.performFetch();
    if (!fetched) VLOG_ERROR("Failed to update fetch controller ", fetched.error()->description());
    return fetched;
}

std::size_t VLFetchedListAdapter::numberOfSections(const store::FetchedResultsController* controller) {
    return controller ? controller->sections().size() : 0;
}

// A section past the fetched ones has no objects: with two sections fetched, asking for section 2
// gives 0 instead of reading beyond the end.
std::size_t VLFetchedListAdapter::numberOfObjects(const store::FetchedResultsController* controller,
                                                  std::size_t section) {
    if (!controller || section >= controller->sections().size()) return 0;
    return controller->sections()[section]->numberOfObjects();
}

namespace {

// Describes the first mismatch between list and controller, or returns an empty string when the
// counts agree. Only counts are compared, not which items are shown. The caller passes in how to
// count a section because tables and grids name that method differently.
template <class List, class Count>
std::string countsProblem(const store::FetchedResultsController& controller, List& list, Count shownIn) {
    if (list.inconsistentUpdateCount() != 0) return "the list refused a batch";
    const auto& sections = controller.sections();
    // Section totals are compared first, so the loop below asks the list only for sections it has.
    // Four rows shown against five fetched in section 1 reads "section 1: 4 shown, 5 fetched".
    if (list.numberOfSections() != sections.size())
        return "sections " + std::to_string(list.numberOfSections()) + " shown, " +
               std::to_string(sections.size()) + " fetched";
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const std::size_t shown = shownIn(s);
        if (shown != sections[s]->numberOfObjects())
            return "section " + std::to_string(s) + ": " + std::to_string(shown) + " shown, " +
                   std::to_string(sections[s]->numberOfObjects()) + " fetched";
    }
    return {};
}

}  // namespace

std::string VLFetchedListAdapter::consistencyProblem(const store::FetchedResultsController& controller,
                                                     ui::TableView& table) {
    return countsProblem(controller, table,
                         [&table](std::size_t s) { return table.numberOfRowsInSection(s); });
}

std::string VLFetchedListAdapter::consistencyProblem(const store::FetchedResultsController& controller,
                                                     ui::CollectionView& grid) {
    return countsProblem(controller, grid, [&grid](std::size_t s) { return grid.numberOfItemsInSection(s); });
}

#pragma once
// Carries a fetched-results controller's change batches to a table or a collection view. The screen
// stays the controller's delegate and forwards each call; the adapter records the batch and, at its
// end, applies it to the list in one update: the table as one begin/end pair (a selected row that
// moves or reloads stays selected), the grid as one animated batch, or as a reload where the grid
// cannot animate (a section change, a grid not yet counted or in no window, or a last change that
// fills an empty section or empties one).
//
//   void controllerWillChangeContent(FRC&) override { adapter_.willChangeContent(); }
//   void controllerDidChangeObject(FRC&, obj, path, type, newPath) override {
//       adapter_.didChangeObject(path, type, newPath);
//   }
//   void controllerDidChangeContent(FRC&) override { adapter_.applyTo(*tableView()); }
//   if (!VLFetchedListAdapter::refetch(*frc)) ...;               // logged already
//
// consistencyProblem() is the model check of every list test: what the list shows against the
// fetch, empty when they agree. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "store/FetchedResultsController.h"
#include "ui/IndexPath.h"

namespace ui {
class CollectionView;
class TableView;
}  // namespace ui

// One recorded change of a batch; the kinds are the fetched-results change kinds.
struct VLListObjectChange {
    store::ChangeType type = store::ChangeType::Insert;
    // Insert: the new path; delete and update: the old path; move: the old path, then the new one.
    ui::IndexPath indexPath;
    std::optional<ui::IndexPath> newIndexPath;
    bool operator==(const VLListObjectChange&) const = default;
};
struct VLListSectionChange {
    // Insert and delete only; any other kind is recorded without one (and still reloads a grid).
    std::optional<store::ChangeType> type;
    std::size_t sectionIndex = 0;
    bool operator==(const VLListSectionChange&) const = default;
};

class VLFetchedListAdapter {
  public:
    // How a grid took the last batch.
    enum class GridUpdate { Nothing, Animated, Reloaded };

    // ---- The batch, as the fetched-results delegate hears it ----
    // Starts a batch; what an earlier one recorded and did not apply is dropped.
    void willChangeContent();
    void didChangeObject(std::optional<store::IndexPath> indexPath, store::ChangeType type,
                         std::optional<store::IndexPath> newIndexPath);
    void didChangeSection(std::size_t sectionIndex, store::ChangeType type);

    // ---- Applying it ----
    // One begin/end update pair; then the row that was selected is selected again at its new place.
    void applyTo(ui::TableView& table);
    GridUpdate applyTo(ui::CollectionView* grid);

    // The grid reload rule: the last recorded change decides; an insert into a section the grid shows
    // empty, or a delete of a section's only item shown, asks for a full reload.
    bool lastChangeNeedsGridReload(ui::CollectionView& grid) const;

    const std::vector<VLListObjectChange>& objectChanges() const { return objectChanges_; }
    const std::vector<VLListSectionChange>& sectionChanges() const { return sectionChanges_; }
    // The row a table batch keeps selected (set while applying, cleared by the next batch).
    const std::optional<ui::IndexPath>& selectedPath() const { return selectedPath_; }

    // ---- The fetch ----
    // Fetches again; a failure is logged and answered (the list then shows what the fetch holds).
    static fnd::Result<void> refetch(store::FetchedResultsController& controller);
    static std::size_t numberOfSections(const store::FetchedResultsController* controller);
    static std::size_t numberOfObjects(const store::FetchedResultsController* controller,
                                       std::size_t section);

    // ---- The model check ----
    // Empty when the list shows the fetch's sections and counts and refused no batch; else what differs.
    static std::string consistencyProblem(const store::FetchedResultsController& controller,
                                          ui::TableView& table);
    static std::string consistencyProblem(const store::FetchedResultsController& controller,
                                          ui::CollectionView& grid);

  private:
    std::vector<VLListObjectChange> objectChanges_;
    std::vector<VLListSectionChange> sectionChanges_;
    std::optional<ui::IndexPath> selectedPath_;
};

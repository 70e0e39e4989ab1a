#pragma once
// Internal: the batch updates of table and collection views. A batch is a list of section and row
// (item) changes given as the platform takes them: deletes, reloads and move sources are old index
// paths (content before the batch), inserts and move destinations new ones (content after it). The
// planner checks the batch against the counts shown before and the data source's counts after, and
// maps every old section and row to its new place.
//
// Placement follows the platform: the inserted and moved-in entries take the slots their new indexes
// name; the surviving old entries fill the remaining slots in their old order.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/IndexPath.h"

namespace ui::detail {

struct ListChange {
    enum class Kind {
        InsertSection,
        DeleteSection,
        ReloadSection,
        MoveSection,
        InsertRow,
        DeleteRow,
        ReloadRow,
        MoveRow
    };
    Kind kind = Kind::InsertRow;
    std::size_t section = 0;    // section changes: the section (old for delete, reload, move source)
    std::size_t toSection = 0;  // section move destination
    IndexPath path;             // row changes: the row (old for delete, reload, move source)
    IndexPath toPath;           // row move destination
};

struct ListUpdatePlan {
    bool consistent = false;
    std::string error;  // why not, in the platform's words
    std::vector<std::size_t> newCounts;
    // Old section -> new section (nothing for deleted sections). Reloaded sections map too.
    std::vector<std::optional<std::size_t>> sectionMap;
    std::set<std::size_t> reloadedOldSections;
    std::set<std::size_t> insertedNewSections;
    // Old row -> new place (nothing for deleted rows; rows of reloaded sections have no place). Rows of
    // a section whose rows all keep their places are not listed: see keptSections.
    std::map<IndexPath, IndexPath> rowMap;
    // Old section -> its new index and row count, for sections whose rows all keep their places.
    std::map<std::size_t, std::pair<std::size_t, std::size_t>> keptSections;
    std::set<IndexPath> reloadedOldRows;
    std::set<IndexPath> insertedNewRows;  // inserted rows and rows of inserted or reloaded sections
    std::set<IndexPath> movedNewRows;     // destinations of row moves

    std::optional<IndexPath> newPathFor(const IndexPath& oldPath) const {
        if (auto it = rowMap.find(oldPath); it != rowMap.end()) return it->second;
        auto kept = keptSections.find(oldPath.section);
        if (kept == keptSections.end() || oldPath.row >= kept->second.second) return std::nullopt;
        return IndexPath{kept->second.first, oldPath.row};
    }
};

// `oldCounts` are the rows shown per section before the batch, `newCounts` the data source's answer
// after it. `viewName` ("table view", "collection view") and `rowWord` ("row", "item") word the error.
ListUpdatePlan planListUpdate(const std::vector<std::size_t>& oldCounts,
                              const std::vector<ListChange>& changes,
                              const std::vector<std::size_t>& newCounts, const char* viewName,
                              const char* rowWord);

}  // namespace ui::detail

/*
 * Checks a batch of section and row changes against the counts before and after it, and works out
 * where the old content ends up. The changes are first sorted into sets, where duplicates and bad
 * old indexes show up; then sections are placed, and last the rows of each surviving section,
 * since row placement needs the finished section map. The first contradiction ends the planning
 * with an error text. Deletes, reloads and move sources use old indexes, inserts and move
 * destinations new ones, so the two must not be compared without going through the map.
 */
#include "ui/detail/ListUpdates.h"

#include <sstream>

namespace ui::detail {

namespace {

using Kind = ListChange::Kind;

std::string plural(const char* word) {
    return std::string(word) + "s";
}

}  // namespace

ListUpdatePlan planListUpdate(const std::vector<std::size_t>& oldCounts,
                              const std::vector<ListChange>& changes,
                              const std::vector<std::size_t>& newCounts, const char* viewName,
                              const char* rowWord) {
    ListUpdatePlan plan;
    plan.newCounts = newCounts;
    const std::size_t oldSections = oldCounts.size(), newSections = newCounts.size();
    const std::string rows = plural(rowWord);
    std::ostringstream why;
    // The text must be streamed into `why` before this is called. The maps are emptied so that a
    // rejected batch offers no half-built placement; newCounts stays filled for the caller. The
    // other result sets are written only after the last check, so they need no clearing.
    auto fail = [&]() {
        plan.consistent = false;
        plan.error = "Invalid update: " + why.str();
        plan.sectionMap.clear();
        plan.rowMap.clear();
        plan.keptSections.clear();
        return plan;
    };

    std::set<std::size_t> deletedSections, reloadedSections, insertedSections;
    std::map<std::size_t, std::size_t> movedSections;  // old -> new
    std::set<IndexPath> deletedRows, reloadedRows, insertedRows;
    std::map<IndexPath, IndexPath> movedRows;  // old -> new

    // The section test comes first because it guards the index into oldCounts.
    auto oldRowExists = [&](const IndexPath& p) {
        return p.section < oldSections && p.row < oldCounts[p.section];
    };

    for (const ListChange& change : changes) {
        switch (change.kind) {
            // Only duplicates can be told here. The range of an insert depends on the new counts
            // and is checked once the totals are known to agree.
            case Kind::InsertSection:
                if (!insertedSections.insert(change.section).second) {
                    why << "section " << change.section << " is inserted twice";
                    return fail();
                }
                break;
            case Kind::DeleteSection:
            case Kind::ReloadSection: {
                const char* verb = change.kind == Kind::DeleteSection ? "delete" : "reload";
                if (change.section >= oldSections) {
                    why << "attempt to " << verb << " section " << change.section << ", but there are only "
                        << oldSections << " sections before the update";
                    return fail();
                }
                // Deletes and reloads go to separate sets, so a section given to both passes here
                // and is caught by the cross-check after the loop.
                auto& set = change.kind == Kind::DeleteSection ? deletedSections : reloadedSections;
                if (!set.insert(change.section).second) {
                    why << "section " << change.section << " is given to " << verb << " twice";
                    return fail();
                }
                break;
            }
            case Kind::MoveSection:
                if (change.section >= oldSections) {
                    why << "attempt to move section " << change.section << ", but there are only "
                        << oldSections << " sections before the update";
                    return fail();
                }
                // The map is keyed by source, so two sections moved to the same destination pass
                // here and are caught when the slots are filled.
                if (!movedSections.emplace(change.section, change.toSection).second) {
                    why << "section " << change.section << " is moved twice";
                    return fail();
                }
                break;
            case Kind::InsertRow:
                if (!insertedRows.insert(change.path).second) {
                    why << rowWord << " " << toString(change.path) << " is inserted twice";
                    return fail();
                }
                break;
            case Kind::DeleteRow:
            case Kind::ReloadRow: {
                const char* verb = change.kind == Kind::DeleteRow ? "delete" : "reload";
                if (!oldRowExists(change.path)) {
                    // The count reads as 0 when the section itself does not exist, which also
                    // keeps the message from indexing past oldCounts.
                    why << "attempt to " << verb << " " << rowWord << " " << change.path.row
                        << " from section " << change.path.section << " which only contains "
                        << (change.path.section < oldSections ? oldCounts[change.path.section] : 0) << " "
                        << rows << " before the update";
                    return fail();
                }
                auto& set = change.kind == Kind::DeleteRow ? deletedRows : reloadedRows;
                if (!set.insert(change.path).second) {
                    why << rowWord << " " << toString(change.path) << " is given to " << verb << " twice";
                    return fail();
                }
                break;
            }
            case Kind::MoveRow:
                if (!oldRowExists(change.path)) {
                    why << "attempt to move " << rowWord << " " << toString(change.path)
                        << " which does not exist before the update";
                    return fail();
                }
                if (!movedRows.emplace(change.path, change.toPath).second) {
                    why << rowWord << " " << toString(change.path) << " is moved twice";
                    return fail();
                }
                break;
        }
    }

    // An old section is deleted, reloaded or moved: one of them.
    for (std::size_t s : deletedSections) {
        if (reloadedSections.count(s) || movedSections.count(s)) {
            why << "section " << s << " is deleted and also reloaded or moved";
            return fail();
        }
    }
    for (std::size_t s : reloadedSections) {
        if (movedSections.count(s)) {
            why << "section " << s << " is reloaded and also moved";
            return fail();
        }
    }

    // Moves and reloads leave the total alone: 3 sections with 1 deleted and 2 inserted must give
    // 4. The subtraction cannot wrap, because deletedSections holds distinct indexes below
    // oldSections.
    std::size_t expectedSections = oldSections - deletedSections.size() + insertedSections.size();
    if (newSections != expectedSections) {
        why << "invalid number of sections. The number of sections contained in the " << viewName
            << " after the update (" << newSections
            << ") must be equal to the number of sections contained in the " << viewName
            << " before the update (" << oldSections
            << "), plus or minus the number of sections inserted or deleted (" << insertedSections.size()
            << " inserted, " << deletedSections.size() << " deleted).";
        return fail();
    }

    // Sections: inserted and moved-in sections take their slots, the survivors fill the others in order.
    constexpr std::size_t kFree = static_cast<std::size_t>(-1), kInserted = static_cast<std::size_t>(-2);
    // The two marks are the largest values of size_t, which no real section index reaches.
    std::vector<std::size_t> sectionSlots(newSections, kFree);  // new -> old, or a mark
    for (std::size_t s : insertedSections) {
        if (s >= newSections) {
            why << "attempt to insert section " << s << " but there are only " << newSections
                << " sections after the update";
            return fail();
        }
        sectionSlots[s] = kInserted;
    }
    for (auto [from, to] : movedSections) {
        // A slot is already taken when an insert or an earlier move claimed it. The range test
        // must come first, as it guards the index.
        if (to >= newSections || sectionSlots[to] != kFree) {
            why << "attempt to move section " << from << " to section " << to
                << ", which does not exist or is already taken after the update";
            return fail();
        }
        sectionSlots[to] = from;
    }
    plan.sectionMap.assign(oldSections, std::nullopt);
    {
        std::size_t slot = 0;
        // Deleting section 0 of 3 and inserting one at 1 leaves slots 0 and 2 free, so old section
        // 1 goes to 0 and old section 2 to 2. Reloaded sections are placed here like any other
        // survivor.
        for (std::size_t old = 0; old < oldSections; ++old) {
            if (deletedSections.count(old) || movedSections.count(old)) continue;
            while (slot < newSections && sectionSlots[slot] != kFree) ++slot;
            // The count check leaves exactly one free slot for each survivor, so the slots can run
            // out only if the checks above are changed.
            if (slot >= newSections) {
                why << "the sections after the update cannot hold section " << old;
                return fail();
            }
            sectionSlots[slot] = old;
            plan.sectionMap[old] = slot;
        }
        for (auto [from, to] : movedSections) plan.sectionMap[from] = to;
    }
    std::set<std::size_t> freshNewSections = insertedSections;  // sections whose rows are all new
    // The map entry always has a value here: a reloaded section is neither deleted nor moved, so
    // the loop above placed it. The set holds new indexes, hence the translation.
    for (std::size_t s : reloadedSections) freshNewSections.insert(*plan.sectionMap[s]);

    // Rows of deleted or reloaded sections are covered by the section change.
    auto inGoneSection = [&](const IndexPath& p) {
        return deletedSections.count(p.section) != 0 || reloadedSections.count(p.section) != 0;
    };
    // A row change inside a section that goes as a whole is refused rather than ignored, so each
    // old row has a single fate.
    for (const auto* set : {&deletedRows, &reloadedRows}) {
        for (const IndexPath& p : *set) {
            if (inGoneSection(p)) {
                why << "attempt to change " << rowWord << " " << toString(p) << " of section " << p.section
                    << ", which is itself being deleted or reloaded";
                return fail();
            }
        }
    }
    for (const IndexPath& p : deletedRows) {
        if (reloadedRows.count(p) || movedRows.count(p)) {
            why << rowWord << " " << toString(p) << " is deleted and also reloaded or moved";
            return fail();
        }
    }
    for (const IndexPath& p : reloadedRows) {
        if (movedRows.count(p)) {
            why << rowWord << " " << toString(p) << " is reloaded and also moved";
            return fail();
        }
    }
    // The source is an old path and is tested against the old sections; the destination is a new
    // path and is tested against the new counts.
    for (auto [from, to] : movedRows) {
        if (inGoneSection(from)) {
            why << "attempt to move " << rowWord << " " << toString(from) << " out of section "
                << from.section << ", which is being deleted or reloaded";
            return fail();
        }
        // The section range must be tested before newCounts is indexed. Inserted and reloaded
        // sections are refused as destinations because their rows all count as new.
        if (to.section >= newSections || freshNewSections.count(to.section) ||
            to.row >= newCounts[to.section]) {
            why << "attempt to move " << rowWord << " " << toString(from) << " to " << toString(to)
                << ", which is not an existing place after the update";
            return fail();
        }
    }
    for (const IndexPath& p : insertedRows) {
        if (p.section >= newSections || p.row >= newCounts[p.section]) {
            why << "attempt to insert " << rowWord << " " << p.row << " into section " << p.section
                << ", but there are only " << (p.section < newSections ? newCounts[p.section] : 0) << " "
                << rows << " in section " << p.section << " after the update";
            return fail();
        }
        // The rows of these sections are added to insertedNewRows in bulk at the end, so naming
        // one separately would describe it twice.
        if (freshNewSections.count(p.section)) {
            why << "attempt to insert " << rowWord << " " << toString(p)
                << " into a section that is itself being inserted or reloaded";
            return fail();
        }
    }

    // Per surviving section: the count check, then the placement of its rows.
    for (std::size_t old = 0; old < oldSections; ++old) {
        // Deleted sections have no new place, and the rows of reloaded ones are treated as new, so
        // neither gets a count check or a row map.
        if (!plan.sectionMap[old] || reloadedSections.count(old)) continue;
        std::size_t now = *plan.sectionMap[old];
        std::size_t deleted = 0, inserted = 0, movedIn = 0, movedOut = 0;
        bool moves = false;
        // Each comparison adds 0 or 1. Deletes are matched by the old section index and inserts by
        // the new one, which differ once sections shift.
        for (const IndexPath& p : deletedRows) deleted += p.section == old;
        for (const IndexPath& p : insertedRows) inserted += p.section == now;
        for (auto [from, to] : movedRows) {
            // A move within the section is both out and in: it leaves the count alone but still
            // sets `moves`, because the rows around it may shift and need mapping.
            bool out = from.section == old, in = to.section == now;
            moves = moves || out || in;
            if (out && !in) ++movedOut;
            if (in && !out) ++movedIn;
        }
        // With 5 rows, 2 deleted, 1 inserted and 1 moved in, 5 are expected. Deleted and moved-out
        // rows are distinct existing rows, so together they never exceed the old count.
        std::size_t expected = oldCounts[old] - deleted + inserted + movedIn - movedOut;
        if (expected != newCounts[now]) {
            why << "invalid number of " << rows << " in section " << now << ". The number of " << rows
                << " contained in an existing section after the update (" << newCounts[now]
                << ") must be equal to the number of " << rows
                << " contained in that section before the update (" << oldCounts[old]
                << "), plus or minus the number of " << rows << " inserted or deleted from that section ("
                << inserted << " inserted, " << deleted << " deleted) and plus or minus the number of "
                << rows << " moved into or out of that section (" << movedIn << " moved in, " << movedOut
                << " moved out).";
            return fail();
        }
        // newPathFor answers for such a section from keptSections: with {1, 1000} stored for old
        // section 2, its row 7 maps to row 7 of section 1.
        if (deleted == 0 && inserted == 0 && !moves) {
            // Every row keeps its place (reloads at most): no map of every row of a long list.
            plan.keptSections[old] = {now, oldCounts[old]};
            continue;
        }
        // One mark for each new row. The rows given to `take` were checked against newCounts
        // above, so they are within range.
        std::vector<bool> taken(newCounts[now], false);
        auto take = [&](const IndexPath& p) {
            if (taken[p.row]) return false;
            taken[p.row] = true;
            return true;
        };
        for (const IndexPath& p : insertedRows) {
            if (p.section == now && !take(p)) {
                why << rowWord << " " << toString(p) << " is the destination of more than one change";
                return fail();
            }
        }
        // Catches two moves to one place, or a move to a place that an insert has claimed; neither
        // shows in the sets, which are keyed by source or hold inserts only.
        for (auto [from, to] : movedRows) {
            if (to.section == now && !take(to)) {
                why << rowWord << " " << toString(to) << " is the destination of more than one change";
                return fail();
            }
        }
        std::size_t slot = 0;
        // With 4 rows, row 1 deleted and one inserted at 0, slot 0 is taken, so old rows 0, 2 and
        // 3 go to 1, 2 and 3. `slot` only moves forward, which keeps the survivors in their old
        // order.
        for (std::size_t row = 0; row < oldCounts[old]; ++row) {
            IndexPath from{old, row};
            if (deletedRows.count(from) || movedRows.count(from)) continue;
            while (slot < taken.size() && taken[slot]) ++slot;
            if (slot >= taken.size()) {
                why << "section " << now << " cannot hold " << rowWord << " " << toString(from)
                    << " after the update";
                return fail();
            }
            taken[slot] = true;
            plan.rowMap[from] = IndexPath{now, slot};
        }
    }
    // Moved rows were skipped by the placement above, so their destinations are entered here,
    // across all sections at once.
    for (auto [from, to] : movedRows) {
        plan.rowMap[from] = to;
        plan.movedNewRows.insert(to);
    }
    plan.reloadedOldRows = reloadedRows;
    plan.reloadedOldSections = reloadedSections;
    plan.insertedNewSections = insertedSections;
    plan.insertedNewRows = insertedRows;
    // A section inserted at 2 with 3 rows adds rows 0 to 2 of section 2. Reloaded sections do the
    // same under their new index, with their new row count.
    for (std::size_t s : freshNewSections) {
        for (std::size_t row = 0; row < newCounts[s]; ++row) plan.insertedNewRows.insert(IndexPath{s, row});
    }
    // Set only once every check has passed; the flag starts out false.
    plan.consistent = true;
    return plan;
}

}  // namespace ui::detail

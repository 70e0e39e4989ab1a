/*
 * Lets a test play the data source and delegate of a list view. The view asks a script object for
 * counts, cells and permissions, and the answers come from public fields the test sets beforehand.
 * Cell requests, display, selection and editing events become lines in `calls`, while scroll
 * callbacks go to the `journal` inherited from ScrollJournal, so scrolling does not clutter the
 * rest. Plain queries such as the counts leave no line. Cells come from the view's own reuse queue
 * under the identifier "Cell", which must be able to supply one before the view loads.
 */
#pragma once
// Fixtures of the scroll, table and collection view tests: a journal of delegate calls, scripted data
// sources whose counts a test changes before announcing a batch, and cells that count their reuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "uitest/WindowTestSupport.h"

namespace listtest {

using Journal = std::vector<std::string>;

// The lines in `calls` are built with this form, so expected lines are best built with it too.
inline std::string str(const ui::IndexPath& p) {
    return ui::toString(p);
}
inline std::string str(gfx::Point p) {
    return gfx::toString(p);
}

// The journal without repeats of one entry in a row ("didScroll" x 12 reads once).
inline Journal collapsed(const Journal& journal) {
    Journal out;
    for (const auto& entry : journal) {
        // Compares with the last entry kept, so only neighbours merge: A A B A gives A B A.
        if (out.empty() || out.back() != entry) out.push_back(entry);
    }
    return out;
}

// The application and a phone device reset around each test.
class ListFixture : public wintest::UiFixture {};

// Hears every scroll callback.
class ScrollJournal : public virtual ui::ScrollViewDelegate {
  public:
    // Grows through the whole test; nothing here clears it.
    Journal journal;
    // Velocity and target of the latest willEndDragging; each new drag overwrites them.
    gfx::Point lastVelocity;
    gfx::Point lastTarget;
    std::optional<gfx::Point> retarget;  // answered from willEndDragging when set

    void scrollViewDidScroll(ui::ScrollView&) override { journal.push_back("didScroll"); }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { journal.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging(ui::ScrollView&, gfx::Point velocity, gfx::Point& target) override {
        lastVelocity = velocity;
        // The target is passed by reference, both proposal and answer. It is saved before retarget
        // replaces it, so lastTarget holds what the view proposed and not where the scroll was
        // sent.
        lastTarget = target;
        if (retarget) target = *retarget;
        journal.push_back("willEndDragging");
    }
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override {
        journal.push_back(willDecelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ui::ScrollView&) override {
        journal.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { journal.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override {
        journal.push_back("didEndScrollingAnimation");
    }
};

// A cell that builds a subview once and counts how often it is reused.
class CountingCell : public ui::TableViewCell {
  public:
    // Shared by all cells of the process and not reset here, so a test has to zero it first or
    // compare differences. `reuses` belongs to a single cell.
    static inline int made = 0;
    int reuses = 0;
    std::shared_ptr<ui::View> badge;
    std::string className() const override { return "CountingCell"; }
    void initWithStyle(ui::TableViewCellStyle style, const std::string& identifier) override {
        // The base class goes first, as contentView() is used below.
        TableViewCell::initWithStyle(style, identifier);
        ++made;
        // Built here and not in prepareForReuse, so a reused cell keeps the same badge and does
        // not gather more.
        badge = ui::View::create({0, 0, 10, 10});
        contentView()->addSubview(badge);
    }
    void prepareForReuse() override {
        TableViewCell::prepareForReuse();
        ++reuses;
    }
};

// A table data source and delegate with scripted counts.
class TableScript : public ui::TableViewDataSource, public ui::TableViewDelegate, public ScrollJournal {
  public:
    // One entry for each section: {50} is one section of 50 rows, {3, 0, 2} is three sections with
    // an empty one in the middle.
    std::vector<std::size_t> counts{50};
    // May be shorter than `counts`. With one title and two sections, the second section has no
    // header title.
    std::vector<std::string> headerTitles;
    Journal calls;  // data source and delegate calls besides scrolling
    bool editable = false;
    std::optional<std::string> deleteTitle;
    std::optional<ui::IndexPath> redirectSelection;
    bool refuseSelection = false;

    std::size_t numberOfSectionsInTableView(ui::TableView&) override { return counts.size(); }
    std::size_t numberOfRowsInSection(ui::TableView&, std::size_t section) override {
        // Not range-checked: the section must be below counts.size(), so `counts` and what the
        // view has been told have to change together.
        return counts[section];
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) override {
        // Written before the dequeue, so the line stands ahead of anything that call sets off.
        calls.push_back("cell " + str(path));
        auto cell = table.dequeueReusableCellWithIdentifier("Cell", path);
        // Set on each request, because a reused cell still carries the text of its former row.
        cell->textLabel()->setText("row " + str(path));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, std::size_t section) override {
        if (section < headerTitles.size()) return headerTitles[section];
        return std::nullopt;
    }
    // One switch for all rows; the path is not looked at.
    bool canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return editable; }
    void commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& path) override {
        // Only records the commit. `counts` stays as it was, so a test that wants the row gone
        // changes the count and tells the table itself. Styles other than Delete read "commit ? ".
        calls.push_back(std::string("commit ") +
                        (style == ui::TableViewCellEditingStyle::Delete ? "delete " : "? ") + str(path));
    }
    void willDisplayCell(ui::TableView&, const std::shared_ptr<ui::TableViewCell>&,
                         const ui::IndexPath& p) override {
        calls.push_back("willDisplay " + str(p));
    }
    void didEndDisplayingCell(ui::TableView&, const std::shared_ptr<ui::TableViewCell>&,
                              const ui::IndexPath& p) override {
        calls.push_back("didEndDisplaying " + str(p));
    }
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        calls.push_back("willSelect " + str(p));
        // Refusal wins over a redirect when both are set. The line above is written in either case
        // and holds the path the table asked about, not the redirected one.
        if (refuseSelection) return std::nullopt;
        return redirectSelection ? *redirectSelection : p;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        calls.push_back("didSelect " + str(p));
    }
    void didDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        calls.push_back("didDeselect " + str(p));
    }
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        ui::TableView&, const ui::IndexPath&) override {
        // Empty unless the test sets a title, which leaves the choice to the table.
        return deleteTitle;
    }
    void willBeginEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        calls.push_back("willBeginEditing " + str(p));
    }
    void didEndEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        calls.push_back("didEndEditing " + str(p));
    }

    // The calls that start with `prefix`, in order.
    Journal callsStartingWith(const std::string& prefix) const {
        Journal out;
        for (const auto& c : calls) {
            // With a start position of 0, rfind can match only at the very beginning, so "Select"
            // finds neither "willSelect" nor "didSelect" lines. An empty prefix returns
            // everything.
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        }
        return out;
    }
};

// A collection data source and flow-layout delegate with scripted counts and optional sizes.
class CollectionScript : public ui::CollectionViewDataSource,
                         public ui::CollectionViewDelegateFlowLayout,
                         public ScrollJournal {
  public:
    // One entry for each section, as in TableScript: a single section of 30 items at first.
    std::vector<std::size_t> counts{30};
    // Two ways to give no size: leave the function unset, or return nothing for a particular path.
    std::function<std::optional<gfx::Size>(const ui::IndexPath&)> size;
    std::vector<std::string> supplementaryKinds;  // kinds this data source supplies views for
    Journal calls;
    bool refuseSelection = false;

    std::size_t numberOfSectionsInCollectionView(ui::CollectionView&) override { return counts.size(); }
    std::size_t numberOfItemsInSection(ui::CollectionView&, std::size_t section) override {
        return counts[section];
    }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& path) override {
        calls.push_back("cell " + str(path));
        // The cell is handed back as dequeued, with no content set, unlike the table's row text.
        return view.dequeueReusableCellWithReuseIdentifier("Cell", path);
    }
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& view, const std::string& kind, const ui::IndexPath& path) override {
        // A kind that is not listed gets null and leaves no line in `calls`.
        if (std::find(supplementaryKinds.begin(), supplementaryKinds.end(), kind) ==
            supplementaryKinds.end()) {
            return nullptr;
        }
        calls.push_back("supplementary " + kind + " " + str(path));
        // The kind is passed as the reuse identifier as well, so a test has to register its
        // supplementary views under the kind's own name.
        return view.dequeueReusableSupplementaryViewOfKind(kind, kind, path);
    }
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                    const ui::IndexPath& path) override {
        // The check is needed because calling an empty std::function throws.
        return size ? size(path) : std::nullopt;
    }
    bool shouldSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& p) override {
        // Written whatever the answer, so a refused item still leaves its "shouldSelect" line.
        calls.push_back("shouldSelect " + str(p));
        return !refuseSelection;
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& p) override {
        calls.push_back("didSelect " + str(p));
    }
    void didDeselectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& p) override {
        calls.push_back("didDeselect " + str(p));
    }
    void willDisplayCell(ui::CollectionView&, const std::shared_ptr<ui::CollectionViewCell>&,
                         const ui::IndexPath& p) override {
        // Shares `calls` with the cell requests, so a test can check that a cell was asked for
        // before it was shown.
        calls.push_back("willDisplay " + str(p));
    }
    void didEndDisplayingCell(ui::CollectionView&, const std::shared_ptr<ui::CollectionViewCell>&,
                              const ui::IndexPath& p) override {
        calls.push_back("didEndDisplaying " + str(p));
    }

    Journal callsStartingWith(const std::string& prefix) const {
        Journal out;
        for (const auto& c : calls) {
            // The same match at the beginning as in TableScript. "supplementary " followed by a
            // kind and a space picks out the views of that kind.
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        }
        return out;
    }
};

}  // namespace listtest

/*
 * Shows the sections and rows of a data source in a scrolling list, keeping views just for what is
 * in sight. Row counts are read into counts_, ensureGeometry turns them into tops and heights, and
 * updateVisibleCellsNow compares those places with the bounds to recycle, make and place cells,
 * headers and footers. Setters and reloads mostly raise dirty flags that the next layout or query
 * settles. Inserts, deletes and moves go through applyBatch, which compares counts_ with the data
 * source's new counts, so the data source must have changed by then. Selection, swipe and touch
 * state is kept by index path and carried along with those updates.
 */
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Event.h"
#include "ui/Label.h"
#include "ui/ListUpdateCheck.h"
#include "ui/Nib.h"
#include "ui/TableViewHeaderFooterView.h"
#include "ui/detail/ListSupport.h"

namespace ui {

namespace {

using detail::ListChange;
using detail::showsIn;

}  // namespace

// One finished measurement of the table, in content coordinates, replaced as a whole by
// ensureGeometry. With a 50 point table header, a 28 point section header, two rows of 44 and no
// footer, section 0 has top 50, rowTops 78 and 122, bottom 166 and footerTop 166.
struct TableView::Geometry {
    struct Section {
        double top = 0;
        double header = 0;
        double footer = 0;
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double bottom = 0;  // below the footer
        double rowsTop() const { return top + header; }
        double footerTop() const { return bottom - footer; }
    };
    // The bounds width this was measured for; ensureGeometry measures again when the table's width
    // no longer equals it.
    double width = 0;
    double tableHeaderHeight = 0;
    std::vector<Section> sections;
    double footerViewTop = 0;
    double contentHeight = 0;
};

// The changes gathered between the outermost beginUpdates and its endUpdates, kept in the order
// they were recorded.
struct TableView::Batch {
    std::vector<ListChange> changes;
    // Set by a single change whose animation is not None, and then it holds for the whole batch.
    bool animated = false;
    bool againstUnloaded = false;  // the table had not read its counts when the batch began
};

// The empty Geometry means geometry_ can be read before the first measurement, as ensureGeometry
// does when it compares widths.
TableView::TableView()
    : cellPool_(std::make_unique<detail::ReusePool<TableViewCell>>()),
      headerFooterPool_(std::make_unique<detail::ReusePool<TableViewHeaderFooterView>>()),
      geometry_(std::make_unique<Geometry>()) {}

// Defined here because Geometry and Batch are complete types only in this file, and unique_ptr
// needs the complete type to delete what it holds.
TableView::~TableView() = default;

void TableView::initWithFrame(const gfx::Rect& frame, TableViewStyle style) {
    setStyle(style);
    ScrollView::initWithFrame(frame);
    setUpTable();
}

void TableView::initWithFrame(const gfx::Rect& frame) {
    initWithFrame(frame, TableViewStyle::Plain);
}

void TableView::initWithCoder() {
    ScrollView::initWithCoder();
    setUpTable();
}

void TableView::setUpTable() {
    setAlwaysBounceVertical(true);
    setBackgroundColor(gfx::Color::white());
}

// Overwrites both section heights with the style's standard, so custom header and footer heights
// have to be set after the style, not before.
void TableView::setStyle(TableViewStyle style) {
    style_ = style;
    double standard = style == TableViewStyle::Grouped ? 18 : 28;
    sectionHeaderHeight_ = standard;
    sectionFooterHeight_ = standard;
    geometryDirty_ = true;
}

// Nothing is asked of the new source yet: the counts are read at the next query or layout, and the
// cells of the old source are discarded in the next updateVisibleCellsNow. The selection is left
// as it was.
void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    countsLoaded_ = false;
    cellsNeedReload_ = true;
    geometryDirty_ = true;
    setNeedsLayout();
}

// The same object also serves as the scroll view's delegate. Its height methods feed the geometry,
// hence the dirty flag, but cells already shown stay.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) {
    tableDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
    geometryDirty_ = true;
    setNeedsLayout();
}

// ---- Geometry settings ----

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    geometryDirty_ = true;
    setNeedsLayout();
}

// Used for a row only when the delegate gives neither a height nor an estimate for it and
// rowHeight_ is kTableViewAutomaticDimension; zero or less falls back to kDefaultRowHeight.
void TableView::setEstimatedRowHeight(double height) {
    estimatedRowHeight_ = height;
    geometryDirty_ = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    geometryDirty_ = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    geometryDirty_ = true;
    setNeedsLayout();
}

// The view's own height is read from its bounds when the geometry is next measured, so the
// sections below move by that much. When replaceView returns false, nothing is added or measured
// again.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (!detail::replaceView(tableHeaderView_, std::move(view))) return;
    if (tableHeaderView_) addSubview(tableHeaderView_);
    geometryDirty_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (!detail::replaceView(tableFooterView_, std::move(view))) return;
    if (tableFooterView_) addSubview(tableFooterView_);
    geometryDirty_ = true;
    setNeedsLayout();
}

// Goes in at index 0, behind the rows. It takes up no content height, so the geometry stays valid
// and a layout is enough to fit it to the bounds.
void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (!detail::replaceView(backgroundView_, std::move(view))) return;
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// ---- Registration and reuse ----

void TableView::registerClass(CellFactory factory, const std::string& identifier) {
    cellPool_->registerFactory(identifier, std::move(factory));
}

void TableView::registerNib(const std::string& nibName, const std::string& identifier) {
    cellPool_->registerFactory(identifier, detail::nibFactory<TableViewCell>(nibName, "a table view cell"));
}

void TableView::registerClassForHeaderFooterView(HeaderFooterFactory factory, const std::string& identifier) {
    headerFooterPool_->registerFactory(identifier, std::move(factory));
}

void TableView::registerNibForHeaderFooterView(const std::string& nibName, const std::string& identifier) {
    headerFooterPool_->registerFactory(
        identifier, detail::nibFactory<TableViewHeaderFooterView>(nibName, "a table header or footer view"));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    return detail::dequeue(*cellPool_, identifier, identifier);
}

// Unlike the version without an index path, this one does not return null: a plain cell is made
// when the pool gives none. An error is logged just when the identifier was not registered.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                            const IndexPath& indexPath) {
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        if (!cellPool_->isRegistered(identifier)) {
            VLOG_ERROR("unable to dequeue a cell with identifier \"", identifier,
                       "\": register a nib or a class for it; a plain cell stands in");
        }
        cell = TableViewCell::create(TableViewCellStyle::Default, identifier);
    }
    // The cell gets the row's measured size before the data source fills it. A path outside the
    // current counts falls back to rowHeight_, and a negative height is raised to 0.
    double height = isValidRow(indexPath) ? rectForRowAtIndexPath(indexPath).height() : rowHeight_;
    cell->setFrame({0, 0, bounds().width(), std::max(0.0, height)});
    return cell;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
    return detail::dequeue(*headerFooterPool_, identifier, identifier);
}

// ---- Data ----

std::vector<std::size_t> TableView::dataSourceCounts() {
    auto ds = dataSource();
    if (!ds) return {};
    return detail::readCounts([&] { return ds->numberOfSectionsInTableView(*this); },
                              [&](std::size_t s) { return ds->numberOfRowsInSection(*this, s); });
}

void TableView::loadCounts() {
    counts_ = dataSourceCounts();
    countsLoaded_ = true;
    geometryDirty_ = true;
}

void TableView::ensureCounts() {
    if (!countsLoaded_) loadCounts();
}

// Counts are read at once, but cells are replaced at the next layout or visible-cell query. The
// selection is dropped and an open swipe is ended, with the delegate told.
void TableView::reloadData() {
    // Holds the table for the length of the call, since the delegate and data source called from
    // here could release the last other reference to it.
    auto keep = weak_from_this().lock();
    if (swipedRow_) endSwipeEditing(true);
    selected_.clear();
    fadingInRows_.clear();
    // A reload inside a batch makes its changes meaningless, because counts_ already match the
    // data source. Marking the batch againstUnloaded makes endUpdates reload rather than check
    // them.
    if (batch_) {
        batch_->changes.clear();
        batch_->againstUnloaded = true;
    }
    cellsNeedReload_ = true;
    loadCounts();
    setNeedsLayout();
}

std::size_t TableView::numberOfSections() {
    ensureCounts();
    return counts_.size();
}

std::size_t TableView::numberOfRowsInSection(std::size_t section) {
    ensureCounts();
    return section < counts_.size() ? counts_[section] : 0;
}

// False for an empty section or a section past the end as well. It may read the data source,
// through ensureCounts.
bool TableView::isValidRow(const IndexPath& indexPath) {
    ensureCounts();
    return indexPath.section < counts_.size() && indexPath.row < counts_[indexPath.section];
}

// Measures the whole table from top to bottom in one walk, asking the delegate about every row,
// and does nothing while the flag is clear and the width unchanged.
void TableView::ensureGeometry() {
    ensureCounts();
    double width = bounds().width();
    if (!geometryDirty_ && geometry_->width == width) return;
    // Cleared before the callbacks run, so a setting changed from inside a height method raises it
    // again and the next call measures anew instead of losing the change.
    geometryDirty_ = false;
    auto ds = dataSource();
    auto d = delegate();
    auto g = std::make_unique<Geometry>();
    g->width = width;
    double y = 0;
    if (tableHeaderView_) {
        g->tableHeaderHeight = tableHeaderView_->bounds().height();
        y += g->tableHeaderHeight;
    }
    // Height for a row the delegate gave none for: rowHeight_ when fixed, then the delegate's
    // estimate, then estimatedRowHeight_, then the default. Estimates are used as the real height;
    // they are not corrected later from the cell.
    auto standardRowHeight = [&](const IndexPath& path) {
        if (rowHeight_ != kTableViewAutomaticDimension) return rowHeight_;
        if (d) {
            if (auto estimate = d->estimatedHeightForRowAtIndexPath(*this, path)) return *estimate;
        }
        return estimatedRowHeight_ > 0 ? estimatedRowHeight_ : kDefaultRowHeight;
    };
    auto titled = [](const std::optional<std::string>& title) { return title && !title->empty(); };
    g->sections.resize(counts_.size());
    for (std::size_t s = 0; s < counts_.size(); ++s) {
        auto& section = g->sections[s];
        section.top = y;
        // The delegate's height wins, even 0. Without one, a Grouped table gives each section its
        // standard header space, while a Plain one does so only for a section with a non-empty
        // title. Footers follow the same rule.
        std::optional<double> header = d ? d->heightForHeaderInSection(*this, s) : std::nullopt;
        if (!header) {
            bool has =
                style_ == TableViewStyle::Grouped || (ds && titled(ds->titleForHeaderInSection(*this, s)));
            header = has ? sectionHeaderHeight_ : 0;
        }
        section.header = std::max(0.0, *header);
        y += section.header;
        section.rowTops.reserve(counts_[s]);
        section.rowHeights.reserve(counts_[s]);
        for (std::size_t row = 0; row < counts_[s]; ++row) {
            IndexPath path{s, row};
            std::optional<double> height = d ? d->heightForRowAtIndexPath(*this, path) : std::nullopt;
            // Negative heights count as 0, which keeps rowTops in rising order; the binary
            // searches over rowTops depend on that.
            double h = std::max(0.0, height ? *height : standardRowHeight(path));
            section.rowTops.push_back(y);
            section.rowHeights.push_back(h);
            y += h;
        }
        std::optional<double> footer = d ? d->heightForFooterInSection(*this, s) : std::nullopt;
        if (!footer) {
            bool has =
                style_ == TableViewStyle::Grouped || (ds && titled(ds->titleForFooterInSection(*this, s)));
            footer = has ? sectionFooterHeight_ : 0;
        }
        section.footer = std::max(0.0, *footer);
        y += section.footer;
        section.bottom = y;
    }
    g->footerViewTop = y;
    if (tableFooterView_) y += tableFooterView_->bounds().height();
    g->contentHeight = y;
    // The new geometry is installed before setContentSize, so whatever that call sets off reads
    // the new places.
    geometry_ = std::move(g);
    setContentSize({width, geometry_->contentHeight});
}

// ---- Places ----

gfx::Rect TableView::rectForSection(std::size_t section) {
    ensureGeometry();
    if (section >= geometry_->sections.size()) return {};
    const auto& s = geometry_->sections[section];
    return {0, s.top, geometry_->width, s.bottom - s.top};
}

gfx::Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
    ensureGeometry();
    if (indexPath.section >= geometry_->sections.size()) return {};
    const auto& s = geometry_->sections[indexPath.section];
    if (indexPath.row >= s.rowTops.size()) return {};
    return {0, s.rowTops[indexPath.row], geometry_->width, s.rowHeights[indexPath.row]};
}

// The header's place in the content, not where a Plain table draws it while pinned;
// displayedHeaderFrame gives that one.
gfx::Rect TableView::rectForHeaderInSection(std::size_t section) {
    ensureGeometry();
    if (section >= geometry_->sections.size()) return {};
    const auto& s = geometry_->sections[section];
    return {0, s.top, geometry_->width, s.header};
}

gfx::Rect TableView::rectForFooterInSection(std::size_t section) {
    ensureGeometry();
    if (section >= geometry_->sections.size()) return {};
    const auto& s = geometry_->sections[section];
    return {0, s.footerTop(), geometry_->width, s.footer};
}

// Returns paths in rising order. Sections clear of the rect are skipped without looking at their
// rows, and inside a section the first candidate is found by binary search.
std::vector<IndexPath> TableView::indexPathsForRowsInRect(const gfx::Rect& rect) {
    ensureGeometry();
    std::vector<IndexPath> paths;
    for (std::size_t s = 0; s < geometry_->sections.size(); ++s) {
        const auto& section = geometry_->sections[s];
        if (section.bottom < rect.minY() || section.top > rect.maxY()) continue;
        // The first row that can reach the rect: the last one starting at or above its top.
        auto first = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), rect.minY());
        // With tops 0, 44, 88 and 132 and a rect starting at 50, upper_bound lands on 88, so the
        // walk starts one row back, at 44, which still reaches into the rect. The loop after it
        // steps back further over rows of no height that share the rect's top edge, since
        // upper_bound jumped past them.
        std::size_t row = first == section.rowTops.begin()
                              ? 0
                              : static_cast<std::size_t>(first - section.rowTops.begin()) - 1;
        while (row > 0 && section.rowHeights[row - 1] == 0 && section.rowTops[row - 1] >= rect.minY()) --row;
        for (; row < section.rowTops.size(); ++row) {
            if (section.rowTops[row] >= rect.maxY()) break;
            gfx::Rect frame{0, section.rowTops[row], geometry_->width, section.rowHeights[row]};
            if (showsIn(frame, rect)) paths.push_back({s, row});
        }
    }
    return paths;
}

// Rows are half open: with 44 point rows at 78 and 122, a point at y 122 belongs to the second.
// Headers, footers, the table header and points beside the table give nullopt, and a row of no
// height cannot be hit.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(gfx::Point point) {
    ensureGeometry();
    if (point.x < 0 || point.x >= geometry_->width) return std::nullopt;
    for (std::size_t s = 0; s < geometry_->sections.size(); ++s) {
        const auto& section = geometry_->sections[s];
        if (point.y < section.rowsTop() || point.y >= section.footerTop()) continue;
        auto it = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), point.y);
        if (it == section.rowTops.begin()) return std::nullopt;
        std::size_t row = static_cast<std::size_t>(it - section.rowTops.begin()) - 1;
        if (point.y < section.rowTops[row] + section.rowHeights[row]) return IndexPath{s, row};
        return std::nullopt;
    }
    return std::nullopt;
}

// The lookups from here to footerViewForSection bring the visible views up to date first. When
// called from a callback during such a pass they skip that and answer from the maps as filled so
// far.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    updateVisibleCellsNow();
    for (const auto& [path, visible] : visibleCells_) {
        if (visible.get() == &cell) return path;
    }
    return std::nullopt;
}

// Null for a row that is out of sight, even though the row exists; a cell is not made just to
// answer the question.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    updateVisibleCellsNow();
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    updateVisibleCellsNow();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    cells.reserve(visibleCells_.size());
    for (const auto& [path, cell] : visibleCells_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    updateVisibleCellsNow();
    std::vector<IndexPath> paths;
    paths.reserve(visibleCells_.size());
    for (const auto& [path, cell] : visibleCells_) paths.push_back(path);
    return paths;
}

std::shared_ptr<View> TableView::headerViewForSection(std::size_t section) {
    updateVisibleCellsNow();
    auto it = visibleHeaders_.find(section);
    return it == visibleHeaders_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(std::size_t section) {
    updateVisibleCellsNow();
    auto it = visibleFooters_.find(section);
    return it == visibleFooters_.end() ? nullptr : it->second;
}

// Scrolls so that the row lies at the wanted place within the bounds less the content insets. A
// missing row is logged and nothing moves.
void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
    if (!isValidRow(indexPath)) {
        VLOG_ERROR("scrollToRowAtIndexPath: no row at ", toString(indexPath));
        return;
    }
    gfx::Rect row = rectForRowAtIndexPath(indexPath);
    gfx::EdgeInsets inset = contentInset();
    gfx::Rect b = bounds();
    double visibleTop = b.minY() + inset.top, visibleBottom = b.maxY() - inset.bottom;
    // None moves as little as needed: a row fully in view stays put, one starting above goes to
    // the top edge, any other to the bottom edge.
    if (position == TableViewScrollPosition::None) {
        if (row.minY() >= visibleTop && row.maxY() <= visibleBottom) return;
        position = row.minY() < visibleTop ? TableViewScrollPosition::Top : TableViewScrollPosition::Bottom;
    }
    double y = b.minY();
    switch (position) {
        case TableViewScrollPosition::Top:
            y = row.minY() - inset.top;
            break;
        case TableViewScrollPosition::Middle:
            // With bounds 600 high, a top inset of 64 and no bottom inset, a row from 1000 to 1044
            // gives 1022 - 268 - 64 = 690. The uncovered part then runs from 754 to 1290, with
            // 1022 at its centre.
            y = row.midY() - (b.height() - inset.top - inset.bottom) / 2 - inset.top;
            break;
        case TableViewScrollPosition::Bottom:
            y = row.maxY() - b.height() + inset.bottom;
            break;
        case TableViewScrollPosition::None:
            break;
    }
    // Rows near either end cannot reach the wanted place without scrolling past the content, so
    // the offset stops at its limits.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({b.minX(), y}, animated);
}

// ---- Visible views ----

gfx::Rect TableView::displayedHeaderFrame(std::size_t section) const {
    const auto& s = geometry_->sections[section];
    gfx::Rect frame{0, s.top, geometry_->width, s.header};
    if (style_ == TableViewStyle::Plain && s.header > 0) {
        double pinned = bounds().minY() + contentInset().top;
        frame.origin.y = std::max(s.top, std::min(pinned, s.bottom - s.header));
    }
    return frame;
}

// The mirror of the header: the footer sticks to the visible bottom but does not rise above the
// first row. With rows from 28, a 28 point footer whose own place is 972 and the visible bottom at
// 600, it is drawn at 572.
gfx::Rect TableView::displayedFooterFrame(std::size_t section) const {
    const auto& s = geometry_->sections[section];
    gfx::Rect frame{0, s.footerTop(), geometry_->width, s.footer};
    if (style_ == TableViewStyle::Plain && s.footer > 0) {
        double pinned = bounds().maxY() - contentInset().bottom - s.footer;
        frame.origin.y = std::min(s.footerTop(), std::max(pinned, s.rowsTop()));
    }
    return frame;
}

// Does not return null, so updateVisibleCellsNow can use the result unchecked: a missing data
// source or a null from it is logged and replaced by an empty cell.
std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& indexPath) {
    std::shared_ptr<TableViewCell> cell;
    if (auto ds = dataSource()) cell = ds->cellForRowAtIndexPath(*this, indexPath);
    if (!cell) {
        VLOG_ERROR("the table view's data source gave no cell for row ", toString(indexPath),
                   "; an empty cell stands in");
        cell = TableViewCell::create(TableViewCellStyle::Default, "");
    }
    return cell;
}

// The delegate's view comes first, then a standard view made from the data source's title. With
// neither it returns null, even where the delegate gave the section a header height.
std::shared_ptr<View> TableView::makeHeaderFooter(std::size_t section, bool header) {
    auto d = delegate();
    std::shared_ptr<View> view;
    if (d)
        view = header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section);
    if (view) return view;
    auto ds = dataSource();
    std::optional<std::string> title;
    if (ds)
        title = header ? ds->titleForHeaderInSection(*this, section)
                       : ds->titleForFooterInSection(*this, section);
    if (!title || title->empty()) return nullptr;
    auto titled = TableViewHeaderFooterView::create("");
    titled->textLabel()->setText(*title);
    return titled;
}

// The delegate is told before the cell enters the pool, so the cell cannot be handed out for
// another row while the delegate still deals with this one. indexPath is where the cell was shown,
// which after an update may be its old place. A cell without a reuse identifier is let go.
void TableView::recycleCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    if (auto d = delegate()) d->didEndDisplayingCell(*this, cell, indexPath);
    if (!cell->reuseIdentifier().empty()) cellPool_->enqueue(cell->reuseIdentifier(), cell);
}

void TableView::recycleSupplementary(std::map<std::size_t, std::shared_ptr<View>>& views,
                                     std::size_t section) {
    auto it = views.find(section);
    if (it == views.end()) return;
    // The entry leaves the map before the view is touched. It may hold null, for a section with
    // space but no view, and then there is nothing to remove. A view of another type than
    // TableViewHeaderFooterView is removed but not pooled.
    auto view = std::move(it->second);
    views.erase(it);
    if (!view) return;
    view->removeFromSuperview();
    if (auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view)) {
        if (!reusable->reuseIdentifier().empty())
            headerFooterPool_->enqueue(reusable->reuseIdentifier(), reusable);
    }
}

void TableView::discardAllVisibleViews() {
    // The cells are walked in a local copy because recycleCell calls the delegate, which could
    // reach back into visibleCells_ during the loop. The clear gives the moved-from map a definite
    // state.
    auto cells = std::move(visibleCells_);
    visibleCells_.clear();
    for (const auto& [path, cell] : cells) recycleCell(path, cell);
    while (!visibleHeaders_.empty()) recycleSupplementary(visibleHeaders_, visibleHeaders_.begin()->first);
    while (!visibleFooters_.empty()) recycleSupplementary(visibleFooters_, visibleFooters_.begin()->first);
}

// Makes the views match the bounds: measure, drop what a reload made stale, recycle what left,
// then make and place what came in. Views still in sight are kept and just given new frames, so
// running it again without changes asks for no new cells.
void TableView::updateVisibleCellsNow() {
    // Delegate and data source callbacks made below may ask for visible cells and so come back
    // here. The nested call returns at once, leaving the maps to the pass already running.
    if (updatingVisibleCells_) return;
    auto keep = weak_from_this().lock();
    detail::FlagScope scope(updatingVisibleCells_);
    ensureGeometry();
    if (cellsNeedReload_) {
        // Lowered before the discard, so a reload requested from a recycling callback raises it
        // again and is seen by the loops below.
        cellsNeedReload_ = false;
        discardAllVisibleViews();
    }
    const gfx::Rect visible = bounds();
    const double width = geometry_->width;
    if (tableHeaderView_) tableHeaderView_->setFrame({0, 0, width, geometry_->tableHeaderHeight});
    if (tableFooterView_) {
        tableFooterView_->setFrame({0, geometry_->footerViewTop, width, tableFooterView_->bounds().height()});
    }
    if (backgroundView_) backgroundView_->setFrame(visible);

    // Cells.
    std::vector<IndexPath> wanted = indexPathsForRowsInRect(visible);
    std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    // Rows that left are recycled before new ones are made, so the data source can dequeue those
    // same cells. In the other order scrolling would create extra cells.
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        if (wantedSet.count(it->first)) {
            ++it;
            continue;
        }
        // Path and cell are taken out before the erase, which destroys the map entry they live in.
        auto path = it->first;
        auto cell = std::move(it->second);
        it = visibleCells_.erase(it);
        recycleCell(path, cell);
    }
    auto d = delegate();
    std::optional<std::string> swipeTitle = deleteConfirmationTitle();
    for (const IndexPath& path : wanted) {
        if (cellsNeedReload_) break;  // a callback reloaded the table; the next pass starts over
        gfx::Rect frame = rectForRowAtIndexPath(path);
        auto found = visibleCells_.find(path);
        if (found != visibleCells_.end()) {
            found->second->setFrame(frame);
            continue;
        }
        auto cell = makeCell(path);
        // The data source may have reloaded or shrunk the table while making the cell. The path is
        // then stale, so the cell is dropped and the pass stops adding rows.
        if (cellsNeedReload_ || !isValidRow(path)) break;
        cell->setFrame(frame);
        // selected_ decides, not the cell: a reused cell may still carry the selection of its
        // former row.
        bool selected = selected_.count(path) != 0;
        if (cell->isSelected() != selected) cell->setSelected(selected, false);
        // editing_ is also true while one row is swiped, but then other rows must not show editing
        // controls, so swipedRow_ rules that case out.
        cell->setEditing(editing_ && !swipedRow_, false);
        if (swipedRow_ && *swipedRow_ == path && swipeTitle) cell->showDeleteConfirmation(*swipeTitle);
        // The erase both tests and uses up the mark, so a row fades in once. Other cells get full
        // alpha back, in case a reused one was left partly transparent.
        if (fadingInRows_.erase(path)) {
            cell->setAlpha(0);
            View::animate(kUpdateAnimationDuration, [cell] { cell->setAlpha(1); });
        } else if (cell->alpha() != 1) {
            cell->setAlpha(1);
        }
        // Recorded before willDisplayCell, so the delegate finds the cell when it looks it up by
        // path from there.
        visibleCells_[path] = cell;
        if (d) d->willDisplayCell(*this, cell, path);
        if (cell->superview().get() != this) addSubview(cell);
    }

    // Section headers and footers.
    for (int pass = 0; pass < 2; ++pass) {
        bool header = pass == 0;
        auto& views = header ? visibleHeaders_ : visibleFooters_;
        std::set<std::size_t> wantedSections;
        for (std::size_t s = 0; s < geometry_->sections.size(); ++s) {
            double height = header ? geometry_->sections[s].header : geometry_->sections[s].footer;
            if (height <= 0) continue;
            gfx::Rect frame = header ? displayedHeaderFrame(s) : displayedFooterFrame(s);
            if (showsIn(frame, visible)) wantedSections.insert(s);
        }
        // Collected first because recycleSupplementary erases from the map being walked.
        std::vector<std::size_t> leaving;
        for (const auto& [s, view] : views) {
            if (!wantedSections.count(s)) leaving.push_back(s);
        }
        for (std::size_t s : leaving) recycleSupplementary(views, s);
        for (std::size_t s : wantedSections) {
            // A callback may have reloaded the table or replaced the geometry, so the section is
            // checked again before it is used as an index.
            if (cellsNeedReload_ || s >= geometry_->sections.size()) break;
            gfx::Rect frame = header ? displayedHeaderFrame(s) : displayedFooterFrame(s);
            auto found = views.find(s);
            if (found != views.end()) {
                if (found->second) found->second->setFrame(frame);
                continue;
            }
            auto view = makeHeaderFooter(s, header);
            // A null is stored too. It records that this section has no view, so the delegate and
            // data source are not asked again in each pass while the section stays in sight.
            views[s] = view;
            if (!view) continue;
            view->setFrame(frame);
            if (d) {
                if (header)
                    d->willDisplayHeaderView(*this, view, s);
                else
                    d->willDisplayFooterView(*this, view, s);
            }
            if (view->superview().get() != this) addSubview(view);
        }
    }
    orderManagedSubviews();
}

// Background first, then the cells in row order, then footers and headers, below any other subview
// (the scroll tab bar's indicator, a pull-down logo). Only misplaced views move, so a settled pass
// changes nothing.
void TableView::orderManagedSubviews() {
    std::vector<std::shared_ptr<View>> order;
    if (backgroundView_ && backgroundView_->superview().get() == this) order.push_back(backgroundView_);
    for (const auto& [path, cell] : visibleCells_) order.push_back(cell);
    for (const auto& [s, view] : visibleFooters_) {
        if (view) order.push_back(view);
    }
    // Headers come last in the order, so a pinned header covers the rows and footers that slide
    // beneath it.
    for (const auto& [s, view] : visibleHeaders_) {
        if (view) order.push_back(view);
    }
    detail::placeManagedSubviews(*this, order);
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    updateVisibleCellsNow();
}

// Scrolling changes just the origin and keeps the measured heights. Only a new width dirties them,
// because the delegate's heights may depend on it.
void TableView::setBounds(const gfx::Rect& newBounds) {
    if (newBounds.size.width != bounds().size.width) geometryDirty_ = true;
    ScrollView::setBounds(newBounds);
}

// ---- Updates ----

void TableView::record(ListChange change, TableViewRowAnimation animation) {
    if (updateDepth_ == 0) {
        applyBatch({change}, animation != TableViewRowAnimation::None);
        return;
    }
    batch_->changes.push_back(change);
    if (animation != TableViewRowAnimation::None) batch_->animated = true;
}

// Calls nest. The outermost one opens the batch, and inner ones merely add to the depth.
void TableView::beginUpdates() {
    if (updateDepth_++ > 0) return;
    batch_ = std::make_unique<Batch>();
    batch_->againstUnloaded = !countsLoaded_;
}

void TableView::endUpdates() {
    endUpdatesReportingConsistency();
}

// An inner end applies nothing and reports true; the outermost one tells whether the recorded
// changes matched the data source.
bool TableView::endUpdatesReportingConsistency() {
    if (updateDepth_ == 0) {
        VLOG_ERROR("endUpdates without beginUpdates");
        return false;
    }
    if (--updateDepth_ > 0) return true;
    // The batch is taken out of batch_ before it is applied, so a reload or change made from a
    // callback below is not mistaken for part of it.
    auto batch = std::move(batch_);
    if (batch->againstUnloaded) {
        // Nothing was shown from the old counts, so there is nothing to animate or check.
        reloadData();
        return true;
    }
    return applyBatch(std::move(batch->changes), batch->animated);
}

// The completion receives the consistency result, which is false when the table had to reload
// instead.
void TableView::performBatchUpdates(const std::function<void()>& updates,
                                    std::function<void(bool)> completion) {
    auto keep = weak_from_this().lock();
    beginUpdates();
    if (updates) updates();
    // Has to be read before the updates end, because ending the outermost batch takes batch_ away.
    bool animated = batch_ && batch_->animated && View::areAnimationsEnabled();
    bool consistent = endUpdatesReportingConsistency();
    detail::postCompletion(std::move(completion), consistent, animated, kUpdateAnimationDuration);
}

void TableView::insertSections(const IndexSet& sections, TableViewRowAnimation animation) {
    for (auto& change : detail::sectionChanges(ListChange::Kind::InsertSection, sections))
        record(change, animation);
}

void TableView::deleteSections(const IndexSet& sections, TableViewRowAnimation animation) {
    for (auto& change : detail::sectionChanges(ListChange::Kind::DeleteSection, sections))
        record(change, animation);
}

void TableView::reloadSections(const IndexSet& sections, TableViewRowAnimation animation) {
    for (auto& change : detail::sectionChanges(ListChange::Kind::ReloadSection, sections))
        record(change, animation);
}

// Moves take no animation argument; passing Automatic makes them count as animated.
void TableView::moveSection(std::size_t section, std::size_t newSection) {
    record({ListChange::Kind::MoveSection, section, newSection, {}, {}}, TableViewRowAnimation::Automatic);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
    recordRows(detail::rowChanges(ListChange::Kind::InsertRow, indexPaths), animation);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
    recordRows(detail::rowChanges(ListChange::Kind::DeleteRow, indexPaths), animation);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
    recordRows(detail::rowChanges(ListChange::Kind::ReloadRow, indexPaths), animation);
}

// Several rows changed outside a batch make one update.
void TableView::recordRows(std::vector<ListChange> changes, TableViewRowAnimation animation) {
    // The data source already holds the final counts. If a section grew from 5 rows to 7, applying
    // the first of two inserts alone would compare 6 with 7 and look inconsistent, so the changes
    // are put in one batch.
    bool ownBatch = updateDepth_ == 0 && changes.size() > 1;
    if (ownBatch) beginUpdates();
    for (auto& change : changes) record(change, animation);
    if (ownBatch) endUpdates();
}

void TableView::moveRowAtIndexPath(const IndexPath& indexPath, const IndexPath& newIndexPath) {
    record({ListChange::Kind::MoveRow, 0, 0, indexPath, newIndexPath}, TableViewRowAnimation::Automatic);
}

// Checks the changes against the data source, then moves everything kept by index path to its new
// place: selection, swiped row, visible cells. Headers and footers are all recycled instead, as
// their section numbers may have shifted, and are made again by the pass at the end.
bool TableView::applyBatch(std::vector<ListChange> changes, bool animated) {
    auto keep = weak_from_this().lock();
    ensureCounts();
    if (changes.empty()) return true;
    detail::ListUpdatePlan plan =
        detail::planListUpdate(counts_, changes, dataSourceCounts(), "table view", "row");
    // When the changes do not lead from the old counts to the new ones, the paths cannot be
    // mapped. The failure is logged, counted and posted, and a full reload brings the table back
    // in step with its data.
    if (!plan.consistent) {
        VLOG_ERROR(plan.error, " The table view reloads its data instead.");
        ++inconsistentUpdates_;
        fnd::NotificationCenter::defaultCenter().post(kListViewInconsistentUpdateNotification, keep,
                                                      fnd::Dictionary{{"error", fnd::Value(plan.error)}});
        reloadData();
        return false;
    }
    animated = animated && View::areAnimationsEnabled();
    counts_ = plan.newCounts;
    geometryDirty_ = true;

    // Built as a second set so that old and new paths do not mix. With row 3 selected and row 1 of
    // the same section deleted, {0, 3} becomes {0, 2}; a deleted row has no new path and drops
    // out.
    std::set<IndexPath> selected;
    for (const IndexPath& p : selected_) {
        if (plan.reloadedOldRows.count(p)) continue;  // a reloaded row comes back unselected
        if (auto moved = plan.newPathFor(p)) selected.insert(*moved);
    }
    selected_ = std::move(selected);

    // This has to happen while visibleCells_ still has the old paths as keys, since
    // endSwipeEditing uses the old path to find the cell whose delete button it hides.
    if (swipedRow_) {
        std::optional<IndexPath> moved;
        if (!plan.reloadedOldRows.count(*swipedRow_)) moved = plan.newPathFor(*swipedRow_);
        if (moved)
            swipedRow_ = moved;
        else
            endSwipeEditing(true);
    }

    // Cells whose rows survive are kept under their new paths without asking the data source.
    // Deleted and reloaded rows give up their cells, and a reloaded row gets a new one in the pass
    // below.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> leaving;
    for (auto& [path, cell] : visibleCells_) {
        std::optional<IndexPath> moved;
        if (!plan.reloadedOldRows.count(path)) moved = plan.newPathFor(path);
        if (moved)
            kept[*moved] = cell;
        else
            leaving.emplace_back(path, cell);
    }
    visibleCells_ = std::move(kept);
    for (auto& [path, cell] : leaving) {
        if (!animated) {
            recycleCell(path, cell);
            continue;
        }
        // The fading cell is no longer in visibleCells_ but stays on screen until the completion
        // recycles it. Alpha goes back to 1 first, so that a pooled cell is not invisible when
        // reused. The weak pointer keeps the animation from prolonging the table's life.
        View::animate(
            kUpdateAnimationDuration, [cell = cell] { cell->setAlpha(0); },
            [weak = weak_from_this(), cell = cell, path = path](bool) {
                cell->setAlpha(1);
                if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
                    self->recycleCell(path, cell);
                else
                    cell->removeFromSuperview();
            });
    }
    while (!visibleHeaders_.empty()) recycleSupplementary(visibleHeaders_, visibleHeaders_.begin()->first);
    while (!visibleFooters_.empty()) recycleSupplementary(visibleFooters_, visibleFooters_.begin()->first);

    fadingInRows_.clear();
    if (animated) {
        fadingInRows_ = plan.insertedNewRows;
        // Reloaded rows fade in as well, at their new places, while their old cells fade out.
        for (const IndexPath& p : plan.reloadedOldRows) {
            if (auto moved = plan.newPathFor(p)) fadingInRows_.insert(*moved);
        }
    }
    for (auto& [path, cell] : visibleCells_) {
        if (cell->isSelected() != (selected_.count(path) != 0))
            cell->setSelected(selected_.count(path) != 0, false);
    }
    updateVisibleCellsNow();
    fadingInRows_.clear();  // rows out of sight come in plainly when scrolled to
    // Also covers an update made from a callback of a running pass, where the call above returned
    // without doing anything.
    setNeedsLayout();
    return true;
}

// ---- Selection ----

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {selected_.begin(), selected_.end()};
}

// Keeps selected_ and the cell in step. The set is changed even when the row is out of sight, and
// its cell picks the state up when it is made. The delegate is not told here; finishTap does that.
void TableView::setRowSelected(const IndexPath& indexPath, bool selected, bool animated) {
    if (selected)
        selected_.insert(indexPath);
    else
        selected_.erase(indexPath);
    auto it = visibleCells_.find(indexPath);
    if (it != visibleCells_.end() && it->second->isSelected() != selected)
        it->second->setSelected(selected, animated);
}

void TableView::setRowHighlighted(const IndexPath& indexPath, bool highlighted) {
    auto it = visibleCells_.find(indexPath);
    if (it != visibleCells_.end() && it->second->isHighlighted() != highlighted) {
        it->second->setHighlighted(highlighted, false);
    }
}

// A program's selection: the delegate hears nothing. No index path clears the whole selection.
// Here None means no scrolling at all, unlike in scrollToRowAtIndexPath, where it scrolls as
// little as needed.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                                     TableViewScrollPosition position) {
    if (!indexPath) {
        // A copy, because setRowSelected erases from selected_ while the loop runs.
        auto all = selected_;
        for (const auto& p : all) setRowSelected(p, false, animated);
        return;
    }
    if (!isValidRow(*indexPath)) {
        VLOG_ERROR("selectRowAtIndexPath: no row at ", toString(*indexPath));
        return;
    }
    if (!allowsMultipleSelection_) {
        auto others = selected_;
        for (const auto& p : others) {
            if (p != *indexPath) setRowSelected(p, false, animated);
        }
    }
    setRowSelected(*indexPath, true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    setRowSelected(indexPath, false, animated);
}

// A tap without a finger, with the same delegate calls in the same order as a touch that begins
// and ends on the row. True means that a row was selected or deselected.
bool TableView::tapRowAtIndexPath(const IndexPath& indexPath) {
    auto keep = weak_from_this().lock();
    updateVisibleCellsNow();
    if (!isValidRow(indexPath)) {
        VLOG_ERROR("tapRowAtIndexPath: no row at ", toString(indexPath));
        return false;
    }
    if (swipedRow_) {
        // A tap while the delete button is out only puts the row back.
        endSwipeEditing(true);
        return false;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return false;
    auto d = delegate();
    if (d && !d->shouldHighlightRowAtIndexPath(*this, indexPath)) return false;
    setRowHighlighted(indexPath, true);
    if (d) d->didHighlightRowAtIndexPath(*this, indexPath);
    setRowHighlighted(indexPath, false);
    if (d) d->didUnhighlightRowAtIndexPath(*this, indexPath);
    return finishTap(indexPath);
}

// The part of a tap after the highlight is gone, shared by touches and tapRowAtIndexPath. The
// delegate can refuse by returning no path, or send the tap to another row.
bool TableView::finishTap(const IndexPath& indexPath) {
    auto d = delegate();
    // With multiple selection, tapping a selected row deselects it. With single selection it stays
    // selected and didSelectRowAtIndexPath is sent again.
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        std::optional<IndexPath> target = d ? d->willDeselectRowAtIndexPath(*this, indexPath) : indexPath;
        if (!target || !isValidRow(*target)) return false;
        setRowSelected(*target, false, true);
        if (d) d->didDeselectRowAtIndexPath(*this, *target);
        return true;
    }
    std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, indexPath) : indexPath;
    // Checked again because the path comes from the delegate, which may also have changed the
    // table in the meantime.
    if (!target || !isValidRow(*target)) return false;
    if (!allowsMultipleSelection_) {
        auto others = selected_;
        for (const auto& p : others) {
            if (p == *target) continue;
            setRowSelected(p, false, true);
            if (d) d->didDeselectRowAtIndexPath(*this, p);
        }
    }
    setRowSelected(*target, true, true);
    if (d) d->didSelectRowAtIndexPath(*this, *target);
    return true;
}

// ---- Editing ----

void TableView::setEditing(bool editing, bool animated) {
    auto keep = weak_from_this().lock();
    if (swipedRow_) endSwipeEditing(true);
    if (editing_ == editing) return;
    editing_ = editing;
    for (const auto& [path, cell] : visibleCells_) cell->setEditing(editing, animated);
}

void TableView::endSwipeEditing(bool notify) {
    if (!swipedRow_) return;
    IndexPath path = *swipedRow_;
    // The state is cleared before the delegate is told, so a nested call from
    // didEndEditingRowAtIndexPath finds nothing left to end.
    swipedRow_.reset();
    editing_ = false;
    auto it = visibleCells_.find(path);
    if (it != visibleCells_.end()) it->second->hideDeleteConfirmation();
    if (notify) {
        if (auto d = delegate()) d->didEndEditingRowAtIndexPath(*this, path);
    }
}

// True means the row's delete button is out, including when it already was; then the delegate is
// not asked or told again. Another row's open swipe is closed first, so at most one row is swiped
// at a time.
bool TableView::swipeToDeleteRowAtIndexPath(const IndexPath& indexPath) {
    auto keep = weak_from_this().lock();
    if (!isValidRow(indexPath)) {
        VLOG_ERROR("swipeToDeleteRowAtIndexPath: no row at ", toString(indexPath));
        return false;
    }
    if (editing_ && !swipedRow_) return false;  // the whole table is editing
    if (swipedRow_) {
        if (*swipedRow_ == indexPath) return true;
        endSwipeEditing(true);
    }
    auto ds = dataSource();
    // The data source must exist and allow editing. The delegate may then choose another style,
    // and anything but Delete refuses the swipe; without a delegate the style is Delete.
    if (!ds || !ds->canEditRowAtIndexPath(*this, indexPath)) return false;
    auto d = delegate();
    auto style = d ? d->editingStyleForRowAtIndexPath(*this, indexPath) : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete) return false;
    if (d) d->willBeginEditingRowAtIndexPath(*this, indexPath);
    swipedRow_ = indexPath;
    editing_ = true;
    // If the row's cell is made in this pass, it shows its button there. The call below reaches a
    // cell that was already visible, and a row out of sight gets its button once scrolled in.
    updateVisibleCellsNow();
    auto it = visibleCells_.find(indexPath);
    if (it != visibleCells_.end()) it->second->showDeleteConfirmation(*deleteConfirmationTitle());
    return true;
}

std::optional<std::string> TableView::deleteConfirmationTitle() {
    if (!swipedRow_) return std::nullopt;
    if (auto d = delegate()) {
        if (auto title = d->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *swipedRow_)) {
            return title;
        }
    }
    return std::string(kDefaultDeleteConfirmationTitle);
}

// False when no row is swiped or there is no data source to carry out the deletion.
bool TableView::tapDeleteConfirmationButton() {
    if (!swipedRow_) return false;
    auto keep = weak_from_this().lock();
    // A copy, because the data source will usually delete the row during the commit, and
    // applyBatch then ends the swipe and clears swipedRow_. The check after the commit closes a
    // swipe that is still open.
    IndexPath path = *swipedRow_;
    auto ds = dataSource();
    if (ds) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
    if (swipedRow_) endSwipeEditing(true);
    return ds != nullptr;
}

// ---- Touches ----

namespace {
// A finger that moves farther than this is not tapping.
constexpr double kTapSlop = 10;
// A leftward stroke at least this long, more across than down, swipes a row to delete.
constexpr double kSwipeDistance = 50;
}  // namespace

// Follows a single finger. touchStartRow_ is noted even when the row may not be selected or
// highlighted, so it can still be swiped; touchedRow_ is set only for a row that a tap may select.
void TableView::touchesBegan(const TouchList& touches, const Event* event) {
    if (touches.size() != 1) return;
    auto self = weak_from_this().lock();
    const auto& touch = touches.front();
    trackedTouch_ = touch;
    touchedRow_.reset();
    touchStart_ = touch->locationInView(self);
    touchStartRow_ = indexPathForRowAtPoint(touchStart_);
    if (swipedRow_) return;
    auto path = touchStartRow_;
    if (!path || !allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    auto d = delegate();
    if (d && !d->shouldHighlightRowAtIndexPath(*this, *path)) return;
    touchedRow_ = path;
    setRowHighlighted(*path, true);
    if (d) d->didHighlightRowAtIndexPath(*this, *path);
}

void TableView::touchesMoved(const TouchList& touches, const Event* event) {
    if (!touchedRow_ || touches.empty() || touches.front() != trackedTouch_.lock()) return;
    auto self = weak_from_this().lock();
    gfx::Point p = touches.front()->locationInView(self);
    // A finger going from (100, 200) to (108, 195) is still tapping; at (111, 200) it has moved 11
    // points across and the highlight goes. touchStartRow_ stays, so the stroke can yet become a
    // swipe.
    if (std::abs(p.x - touchStart_.x) <= kTapSlop && std::abs(p.y - touchStart_.y) <= kTapSlop) return;
    releaseTouchedRow();
}

void TableView::touchesEnded(const TouchList& touches, const Event* event) {
    auto self = weak_from_this().lock();
    if (touches.empty() || touches.front() != trackedTouch_.lock()) return;
    trackedTouch_.reset();
    // While a delete button is out, a touch either presses that button or puts the row back. It
    // does not select anything.
    if (swipedRow_) {
        auto it = visibleCells_.find(*swipedRow_);
        auto button = it != visibleCells_.end() ? it->second->deleteConfirmationView() : nullptr;
        auto hit = touches.front()->view();
        if (button && hit && hit->isDescendantOfView(button.get()))
            tapDeleteConfirmationButton();
        else
            endSwipeEditing(true);
        return;
    }
    gfx::Point end = touches.front()->locationInView(self);
    double dx = end.x - touchStart_.x, dy = end.y - touchStart_.y;
    // From (300, 100) to (240, 130) is 60 left and 30 down, so it is a swipe; ending at (240, 170)
    // it is 70 down and is not. The highlight may still be on if no move was reported on the way,
    // and is then taken off first.
    if (touchStartRow_ && dx <= -kSwipeDistance && std::abs(dx) > std::abs(dy)) {
        if (touchedRow_) touchesCancelled(touches, event);
        swipeToDeleteRowAtIndexPath(*touchStartRow_);
        return;
    }
    // touchedRow_ is still set only if the finger stayed within the slop, so a drag ends without a
    // selection.
    if (auto path = releaseTouchedRow()) finishTap(*path);
}

// With trackedTouch_ empty, later moves and ends of the same finger no longer match and are
// ignored. An open swipe is left as it is.
void TableView::touchesCancelled(const TouchList& touches, const Event* event) {
    trackedTouch_.reset();
    releaseTouchedRow();
}

// Takes the highlight off the row under the finger, if any, and tells which it was.
std::optional<IndexPath> TableView::releaseTouchedRow() {
    if (!touchedRow_) return std::nullopt;
    IndexPath path = *touchedRow_;
    // Cleared before the delegate is told, so the same highlight cannot be released twice from
    // within the callback.
    touchedRow_.reset();
    setRowHighlighted(path, false);
    if (auto d = delegate()) d->didUnhighlightRowAtIndexPath(*this, path);
    return path;
}

}  // namespace ui

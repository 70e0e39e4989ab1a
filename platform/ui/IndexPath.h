#pragma once
// Index paths and index sets: the addresses of table rows, collection items and their sections.
//
//   ui::IndexPath path{2, 5};                       // section 2, row (item) 5
//   auto same = ui::IndexPath::forRow(5, 2);        // the platform's argument order
//   table->reloadSections(ui::IndexSet{0, 3}, ui::TableViewRowAnimation::Automatic);
//   for (std::size_t section : ui::IndexSet::range(1, 3)) ...   // 1, 2, 3
//
// An index path is a plain value ordered by section, then row, so it sorts the way the lists read.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace ui {

struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;  // the item, in a collection view

    static constexpr IndexPath forRow(std::size_t row, std::size_t section) { return {section, row}; }
    static constexpr IndexPath forItem(std::size_t item, std::size_t section) { return {section, item}; }
    constexpr std::size_t item() const { return row; }

    bool operator==(const IndexPath&) const = default;
    auto operator<=>(const IndexPath&) const = default;
};

// "{section, row}", for logs and test output.
std::string toString(const IndexPath& indexPath);

// A sorted set of unique indexes.
class IndexSet {
  public:
    using const_iterator = std::set<std::size_t>::const_iterator;

    IndexSet() = default;
    IndexSet(std::initializer_list<std::size_t> indexes) : indexes_(indexes) {}
    explicit IndexSet(std::size_t index) : indexes_{index} {}
    // `length` indexes from `location` on.
    static IndexSet range(std::size_t location, std::size_t length);

    void add(std::size_t index) { indexes_.insert(index); }
    void addRange(std::size_t location, std::size_t length);
    void remove(std::size_t index) { indexes_.erase(index); }
    void removeAll() { indexes_.clear(); }
    bool contains(std::size_t index) const { return indexes_.count(index) != 0; }
    std::size_t count() const { return indexes_.size(); }
    bool empty() const { return indexes_.empty(); }
    // The smallest and the largest index; 0 for an empty set (check empty() first).
    std::size_t firstIndex() const { return indexes_.empty() ? 0 : *indexes_.begin(); }
    std::size_t lastIndex() const { return indexes_.empty() ? 0 : *indexes_.rbegin(); }
    // Adds `delta` to every index at or after `index`, as when rows are inserted or removed before
    // them; a negative delta first drops the indexes of the removed run [index + delta, index).
    void shiftIndexesStartingAtIndex(std::size_t index, long delta);
    std::vector<std::size_t> toVector() const { return {indexes_.begin(), indexes_.end()}; }

    const_iterator begin() const { return indexes_.begin(); }
    const_iterator end() const { return indexes_.end(); }
    bool operator==(const IndexSet&) const = default;

  private:
    std::set<std::size_t> indexes_;
};

}  // namespace ui

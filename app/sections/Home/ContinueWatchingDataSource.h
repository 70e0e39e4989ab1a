#pragma once
// The tiles of the continue-watching row: of the recently watched items, in the order given, the
// first item of each series and every item that belongs to no series (films).
//
//   ContinueWatchingDataSource source(fetch->fetchedObjects());
//   if (!source.items().empty()) ...
//
// Series are compared as texts, letter case included; an item without a series counts as having the
// empty series when later items are compared with it. The work grows with the square of the input,
// which is one back-end page (at most 30 items).

#include <memory>
#include <vector>

namespace store {
class Object;
}
class VLItem;

class ContinueWatchingDataSource {
  public:
    explicit ContinueWatchingDataSource(const std::vector<std::shared_ptr<VLItem>>& items);
    // Objects that are not items are left out.
    explicit ContinueWatchingDataSource(const std::vector<std::shared_ptr<store::Object>>& objects);

    const std::vector<std::shared_ptr<VLItem>>& items() const { return items_; }

    static std::vector<std::shared_ptr<VLItem>> firstItemPerSeries(
        const std::vector<std::shared_ptr<VLItem>>& items);

  private:
    std::vector<std::shared_ptr<VLItem>> items_;
};

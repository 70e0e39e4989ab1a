#pragma once
// Keeps the result of a fetch (optionally grouped into sections) for a table or collection view and
// reports its changes to a delegate.
//
//   auto frc = store::FetchedResultsController::create(
//       {.entityName = "Item", .predicate = store::Key("channel.guid") == guid,
//        .sortDescriptors = {{"indexInChannel"}}},
//       stack->mainContext());
//   frc->setDelegate(screen);                       // held weakly
//   if (auto fetched = frc->performFetch(); !fetched) log(fetched.error());
//   auto item = frc->objectAtIndexPath({0, 3}).valueOr(nullptr);  // a bad path is logged
//
// Nothing is fetched before performFetch(). While it has a delegate, the controller follows its
// context: after every save of the context, merge into it or rollback that changes its result or one
// of its objects, it brings its result up to date and reports the difference (without a delegate it
// keeps the last result until the next performFetch). When the notification lists every object that
// can have changed the result, the listed ones are placed again in memory; otherwise (rows the context
// does not hold, unsaved changes, a changed related object that a key path reads) it fetches again.
// Either way the result is what a fetch would give. An object that stops matching is a delete, one
// that starts matching an insert, an object whose place changed a move, and an attribute or to-one
// change of an object that stays in place an update.
//
// Reports come in one batch between controllerWillChangeContent and controllerDidChangeContent, in
// this order, so that a table's or collection's batch update applies them as they come:
//   1. section deletes, by descending old section index;
//   2. section inserts, by ascending new section index;
//   3. object deletes, by descending old index path;
//   4. object inserts, by ascending new index path;
//   5. object moves, by ascending new index path;
//   6. object updates, by ascending old index path.
// As in a batch update, old index paths (delete, move source, update) refer to the content before the
// batch and new index paths (insert, move destination) to the content after it; an update carries
// both. Rows of a deleted or inserted section are covered by the section report and are not reported
// one by one. An object that both moved and changed is reported as a move only (reload it yourself if
// it shows the changed values). When controllerDidChangeObject runs, the controller already holds the
// new content.
//
// Without a section key path there is one section holding every object (none while the result is
// empty). With one, sections group runs of equal section names (the text of the section key path's value, ""
// for nil) in fetch order, so the first sort descriptor should sort by the section key. The index title of a
// section is the first character of its name, upper-cased.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Subscription.h"
#include "store/Context.h"

namespace store {

class Object;
class FetchedResultsController;
namespace detail {
class BoundQuery;
}

struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;
    bool operator==(const IndexPath&) const = default;
    auto operator<=>(const IndexPath&) const = default;
};

// The platform's raw values.
enum class ChangeType : int { Insert = 1, Delete = 2, Move = 3, Update = 4 };

class SectionInfo {
  public:
    const std::string& name() const { return name_; }
    const std::string& indexTitle() const { return indexTitle_; }
    std::size_t numberOfObjects() const { return objects_.size(); }
    const std::vector<std::shared_ptr<Object>>& objects() const { return objects_; }

  private:
    friend class FetchedResultsController;
    std::string name_;
    std::string indexTitle_;
    std::vector<std::shared_ptr<Object>> objects_;
};

class FetchedResultsControllerDelegate {
  public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController& controller) {}
    // indexPath is set for Delete, Move and Update; newIndexPath for Insert, Move and Update.
    virtual void controllerDidChangeObject(FetchedResultsController& controller,
                                           const std::shared_ptr<Object>& object,
                                           std::optional<IndexPath> indexPath, ChangeType type,
                                           std::optional<IndexPath> newIndexPath) {}
    virtual void controllerDidChangeSection(FetchedResultsController& controller, const SectionInfo& section,
                                            std::size_t sectionIndex, ChangeType type) {}
    virtual void controllerDidChangeContent(FetchedResultsController& controller) {}
};

class FetchedResultsController : public std::enable_shared_from_this<FetchedResultsController> {
  public:
    static std::shared_ptr<FetchedResultsController> create(FetchRequest request,
                                                            std::shared_ptr<Context> context,
                                                            std::string sectionNameKeyPath = {});
    // The factory of the stack's entity classes: one sort key and a direction.
    static std::shared_ptr<FetchedResultsController> create(std::string entityName,
                                                            std::shared_ptr<Context> context,
                                                            std::string sectionNameKeyPath,
                                                            Predicate predicate, std::string sortKey,
                                                            bool ascending);

    const FetchRequest& fetchRequest() const { return request_; }
    const std::shared_ptr<Context>& context() const { return context_; }
    const std::string& sectionNameKeyPath() const { return sectionNameKeyPath_; }

    // Fetches (again); on failure the previous result stays.
    fnd::Result<void> performFetch();
    bool hasFetched() const { return fetched_; }

    const std::vector<std::shared_ptr<Object>>& fetchedObjects() const { return objects_; }
    const std::vector<std::shared_ptr<SectionInfo>>& sections() const { return sections_; }
    std::vector<std::string> sectionIndexTitles() const;
    // An index path outside the results is a caller's mistake: logged, and the result's error.
    fnd::Result<std::shared_ptr<Object>> objectAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForObject(const Object& object) const;

    void setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate);
    std::shared_ptr<FetchedResultsControllerDelegate> delegate() const { return delegate_.lock(); }

    FetchedResultsController(FetchRequest request, std::shared_ptr<Context> context,
                             std::string sectionNameKeyPath);

  private:
    struct Content {
        std::vector<std::shared_ptr<Object>> objects;
        std::vector<std::shared_ptr<SectionInfo>> sections;
    };
    Content group(std::vector<std::shared_ptr<Object>> objects) const;
    std::string sectionName(const Object& object) const;
    bool concerns(const ChangeNotification& change) const;
    // The result after the change, placed in memory; nothing when only a fetch can tell.
    std::optional<std::vector<std::shared_ptr<Object>>> resultAfter(const ChangeNotification& change) const;
    void contextObjectsDidChange(Context& context, const ChangeNotification& change);
    void report(const Content& old, const ChangeNotification& change);
    // Reports the batch when the content kept its shape (only updates); false when it did not.
    bool reportUpdatesInPlace(const Content& old, const ChangeNotification& change);

    FetchRequest request_;
    std::shared_ptr<Context> context_;
    std::string sectionNameKeyPath_;
    std::weak_ptr<FetchedResultsControllerDelegate> delegate_;
    std::vector<int> entities_;  // the fetched entity and those its key paths go through
    // The request as the fetch answers it, and with the section key too (every key path read).
    std::shared_ptr<const detail::BoundQuery> query_, keyPaths_;
    bool current_ = false;  // the result followed every change since the last fetch
    std::vector<std::shared_ptr<Object>> objects_;
    std::vector<std::shared_ptr<SectionInfo>> sections_;
    bool fetched_ = false;
    fnd::Subscription contextChanges_;  // from the first fetch on
};

}  // namespace store

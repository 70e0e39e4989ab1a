#pragma once
// Entity-level fetch and delete operations shared by the catalogue entities, usable with either
// context (on that context's thread):
//
//   auto item = VANTOR_TRY(VLItem::fetchFirstByAttribute(*context, VLItemAttributes::itemID, "ROOT-g1"));
//   auto rows = VLItem::fetch(*context, store::Key("channel.guid") == guid, {{"indexInChannel"}});
//   if (!rows) return rows.error();
//   (void)VLItem::deleteAll(*context, store::Key("itemID") == id);   // not saved by itself
//
// Each returns a Result; a caller that can only go on with nothing says so with fnd::valueOrLogged.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "store/Context.h"
#include "store/Object.h"
#include "store/Predicate.h"

namespace store {
class FetchedResultsController;
}

namespace VLManagedObjectSupport {
std::shared_ptr<store::FetchedResultsController> fetchedResultsController(
    std::string entityName, std::shared_ptr<store::Context> context, std::string sectionKeyPath,
    store::Predicate predicate, std::vector<store::SortDescriptor> sortDescriptors);
}

template <class T>
class VLManagedObject : public store::Object {
  public:
    static std::shared_ptr<T> insertInManagedObjectContext(store::Context& context) {
        return context.insert<T>(T::entityName());
    }
    static fnd::Result<std::shared_ptr<T>> fetchFirst(store::Context& context,
                                                      const store::Predicate& predicate) {
        return typed(context.fetchFirst(T::entityName(), predicate));
    }
    static fnd::Result<std::shared_ptr<T>> fetchFirstByAttribute(store::Context& context,
                                                                 std::string_view attribute,
                                                                 const fnd::Value& value) {
        return typed(context.fetchFirst(T::entityName(), attribute, value));
    }
    static fnd::Result<std::vector<std::shared_ptr<T>>> fetch(
        store::Context& context, const store::Predicate& predicate,
        std::vector<store::SortDescriptor> sortDescriptors = {}) {
        return context.fetchAs<T>({.entityName = T::entityName(),
                                   .predicate = predicate,
                                   .sortDescriptors = std::move(sortDescriptors)});
    }
    // Deletes every matching row in the context (not saved by itself); returns how many.
    static fnd::Result<std::size_t> deleteAll(store::Context& context, const store::Predicate& predicate) {
        return context.deleteAll(T::entityName(), predicate);
    }
    static std::shared_ptr<store::FetchedResultsController> fetchedResultsController(
        std::shared_ptr<store::Context> context, std::string sectionKeyPath, store::Predicate predicate,
        std::vector<store::SortDescriptor> sortDescriptors) {
        return VLManagedObjectSupport::fetchedResultsController(
            T::entityName(), std::move(context), std::move(sectionKeyPath), std::move(predicate),
            std::move(sortDescriptors));
    }
    static std::shared_ptr<store::FetchedResultsController> fetchedResultsController(
        std::shared_ptr<store::Context> context, std::string sectionKeyPath, store::Predicate predicate,
        std::string sortKey, bool ascending) {
        return fetchedResultsController(std::move(context), std::move(sectionKeyPath), std::move(predicate),
                                        {{.keyPath = std::move(sortKey), .ascending = ascending}});
    }

  private:
    static fnd::Result<std::shared_ptr<T>> typed(fnd::Result<std::shared_ptr<store::Object>> object) {
        if (!object) return object.releaseError();
        return std::dynamic_pointer_cast<T>(std::move(object).value());
    }
};

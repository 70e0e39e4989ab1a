/*
 * Creates the results controller that the VLManagedObject template hands out for an entity, so the
 * template's header can do with a forward declaration of the controller class. Predicate and sort
 * descriptors travel together in the fetch request.
 */
#include "Model/VLManagedObject.h"

#include "store/FetchedResultsController.h"

namespace VLManagedObjectSupport {

std::shared_ptr<store::FetchedResultsController> fetchedResultsController(
    std::string entityName, std::shared_ptr<store::Context> context, std::string sectionKeyPath,
    store::Predicate predicate, std::vector<store::SortDescriptor> sortDescriptors) {
    return store::FetchedResultsController::create({.entityName = std::move(entityName),
                                                    .predicate = std::move(predicate),
                                                    .sortDescriptors = std::move(sortDescriptors)},
                                                   std::move(context), std::move(sectionKeyPath));
}

}  // namespace VLManagedObjectSupport

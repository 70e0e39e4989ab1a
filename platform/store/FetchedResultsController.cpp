/*
 * Runs a fetch, cuts its result into sections and, when the context reports a change, works out
 * the new result and tells the delegate the difference. performFetch binds the request, stores the
 * grouped content and subscribes to the context. From then on each relevant notification goes
 * through contextObjectsDidChange: resultAfter tries to place the changed objects in memory, a new
 * fetch stands in when it can't, group builds new sections, and report compares old and new
 * content. The new content is stored before the delegate hears of it. performFetch must succeed
 * once before changes are followed, and it replaces the content without telling the delegate.
 */
#include "store/FetchedResultsController.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/Weak.h"
#include "store/Model.h"
#include "store/Object.h"
#include "store/StoreError.h"
#include "store/detail/ContextImpl.h"
#include "store/detail/ObjectAccess.h"
#include "store/detail/Query.h"

namespace store {
namespace {

// The first byte tells how many bytes the UTF-8 character takes: 0xC3 shifted right by 5 is 6, so
// two bytes are taken. A byte that can't start a character counts as one.
std::string firstCharacter(const std::string& text) {
    if (text.empty()) return {};
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    // The minimum keeps the length within the text when its last character is cut short.
    return fnd::uppercase(text.substr(0, std::min(length, text.size())));
}

// Positions (in `sequence`) of one longest strictly increasing subsequence.
std::vector<bool> longestIncreasing(const std::vector<std::size_t>& sequence) {
    // Searching the tails by bisection keeps the whole pass at O(n log n). For {2, 0, 1} the tails
    // become [0], then [1], then [1, 2], and walking back from the last one marks positions 1 and
    // 2.
    std::vector<std::size_t> tails;  // index into sequence of the smallest tail of each length
    std::vector<long> previous(sequence.size(), -1);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        // lower_bound puts an equal value in place of the old tail instead of after it, which is
        // what makes the subsequence strictly increasing.
        auto it = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                   [&](std::size_t t, std::size_t value) { return sequence[t] < value; });
        // Links to the tail that is one shorter at this moment. Later replacements in tails don't
        // disturb the chain, because it is kept by position in the sequence.
        if (it != tails.begin()) previous[i] = static_cast<long>(*(it - 1));
        if (it == tails.end()) {
            tails.push_back(i);
        } else {
            *it = i;
        }
    }
    std::vector<bool> member(sequence.size(), false);
    long k = tails.empty() ? -1 : static_cast<long>(tails.back());
    while (k >= 0) {
        member[static_cast<std::size_t>(k)] = true;
        k = previous[static_cast<std::size_t>(k)];
    }
    return member;
}

// One key for each section, unique even when a name occurs in several separate runs: sections A,
// B, A get the keys A 0, B 0 and A 1, with a separator between name and number. The second A is
// thus matched with the second A of the other content, not with the first.
std::vector<std::string> sectionKeys(const std::vector<std::shared_ptr<SectionInfo>>& sections) {
    std::unordered_map<std::string, int> seen;
    std::vector<std::string> keys;
    for (const auto& s : sections) {
        int n = seen[s->name()]++;
        keys.push_back(s->name() + '\x1f' + std::to_string(n));
    }
    return keys;
}

}  // namespace

FetchedResultsController::FetchedResultsController(FetchRequest request, std::shared_ptr<Context> context,
                                                   std::string sectionNameKeyPath)
    : request_(std::move(request)),
      context_(std::move(context)),
      sectionNameKeyPath_(std::move(sectionNameKeyPath)) {}

// The controller must be owned by a shared_ptr: weak_from_this and shared_from_this are used once
// it fetches and follows changes.
std::shared_ptr<FetchedResultsController> FetchedResultsController::create(FetchRequest request,
                                                                           std::shared_ptr<Context> context,
                                                                           std::string sectionNameKeyPath) {
    return std::make_shared<FetchedResultsController>(std::move(request), std::move(context),
                                                      std::move(sectionNameKeyPath));
}

std::shared_ptr<FetchedResultsController> FetchedResultsController::create(
    std::string entityName, std::shared_ptr<Context> context, std::string sectionNameKeyPath,
    Predicate predicate, std::string sortKey, bool ascending) {
    FetchRequest request;
    request.entityName = std::move(entityName);
    request.predicate = std::move(predicate);
    // An empty sort key leaves the request without a sort descriptor.
    if (!sortKey.empty()) request.sortDescriptors.push_back({std::move(sortKey), ascending});
    return create(std::move(request), std::move(context), std::move(sectionNameKeyPath));
}

fnd::Result<void> FetchedResultsController::performFetch() {
    if (!context_) return makeError(StoreError::InvalidFetch, "no context");
    if (!context_->isValid()) return invalidatedError();
    const EntityDescription* entity = context_->model().entity(request_.entityName);
    if (!entity) return makeError(StoreError::InvalidFetch, "unknown entity " + request_.entityName);
    std::vector<SortDescriptor> keys = request_.sortDescriptors;
    // The section key is bound as if it were one more sort key, so that an unknown path fails here
    // and the relationships it goes through are among the hops.
    if (!sectionNameKeyPath_.empty()) keys.push_back({sectionNameKeyPath_, true});
    auto keyPaths = VANTOR_TRY(detail::BoundQuery::bind(*entity, request_.predicate, keys));
    // Bound without the section key, because this query has to order objects exactly as the
    // context's fetch of request_ does.
    auto query = VANTOR_TRY(detail::BoundQuery::bind(*entity, request_.predicate, request_.sortDescriptors));
    // The fetched entity must stay first: resultAfter takes everything after it as related
    // entities. An entity with a relationship to itself can therefore be in the list twice.
    entities_ = {entity->index()};
    for (int hop : keyPaths.hops()) {
        entities_.push_back(entity->relationships()[static_cast<std::size_t>(hop)].destination().index());
    }
    keyPaths_ = std::make_shared<const detail::BoundQuery>(std::move(keyPaths));
    query_ = std::make_shared<const detail::BoundQuery>(std::move(query));
    // A failure here returns before the content is touched, so the previous objects and sections
    // stay as they were.
    auto objects = VANTOR_TRY(context_->fetch(request_));
    Content content = group(std::move(objects));
    objects_ = std::move(content.objects);
    sections_ = std::move(content.sections);
    fetched_ = true;
    current_ = true;
    // A repeated fetch keeps the subscription it has, so a change is not handled twice. The
    // binding is weak, so the subscription doesn't keep the controller alive.
    if (!contextChanges_.isActive())
        contextChanges_ = context_->addObserver(
            fnd::weakBind(weak_from_this(), &FetchedResultsController::contextObjectsDidChange));
    return fnd::success();
}

// Reads the section name through at most one related object: for "channel.title" it asks the
// object for "channel" and that object for "title". A missing related object gives the empty name,
// as a null value does.
std::string FetchedResultsController::sectionName(const Object& object) const {
    std::string_view path = sectionNameKeyPath_;
    if (path.substr(0, 5) == "SELF.") path.remove_prefix(5);
    fnd::Value value;
    auto dot = path.find('.');
    if (dot == std::string_view::npos) {
        value = object.value(path);
    } else if (auto related = object.related(path.substr(0, dot))) {
        value = related->value(path.substr(dot + 1));
    }
    if (value.isAbsent() || value.isNull()) return {};
    return value.stringValue();
}

// Builds new SectionInfo objects each time instead of changing the present ones, so the old
// sections stay intact for the comparison in report.
FetchedResultsController::Content FetchedResultsController::group(
    std::vector<std::shared_ptr<Object>> objects) const {
    Content content;
    content.objects = std::move(objects);
    if (content.objects.empty()) return content;
    // This single section keeps an empty name and index title, so sectionIndexTitles has nothing
    // to list for it.
    if (sectionNameKeyPath_.empty()) {
        auto section = std::make_shared<SectionInfo>();
        section->objects_ = content.objects;
        content.sections.push_back(std::move(section));
        return content;
    }
    for (const auto& object : content.objects) {
        std::string name = sectionName(*object);
        // Only the last section is compared, so equal names that are not adjacent open a new
        // section: names A, B, A give three sections.
        if (content.sections.empty() || content.sections.back()->name_ != name) {
            auto section = std::make_shared<SectionInfo>();
            // The index title has to be taken before the name is moved away.
            section->indexTitle_ = firstCharacter(name);
            section->name_ = std::move(name);
            content.sections.push_back(std::move(section));
        }
        content.sections.back()->objects_.push_back(object);
    }
    return content;
}

// Handles the common case without the full comparison. True means that the change is dealt with,
// even if there was nothing to tell or no delegate to hear it; false sends report on to compare
// the contents.
bool FetchedResultsController::reportUpdatesInPlace(const Content& old, const ChangeNotification& change) {
    // The same sections holding the same objects in the same order: only updates to tell.
    if (old.sections.size() != sections_.size() || old.objects != objects_) return false;
    // The flat lists are already known to be equal, so equal section sizes in the same order mean
    // that each object is also in the same section and row.
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (old.sections[s]->name_ != sections_[s]->name_ ||
            old.sections[s]->objects_.size() != sections_[s]->objects_.size())
            return false;
    }
    std::unordered_set<const Object*> updated;
    for (const auto& o : change.updated) updated.insert(o.get());
    std::vector<std::pair<std::shared_ptr<Object>, IndexPath>> updates;
    // Stops after the section in which the last updated object was found. Updated objects outside
    // the result keep the count from being reached, and then every section is searched.
    for (std::size_t s = 0; s < sections_.size() && updates.size() < updated.size(); ++s) {
        const auto& objects = sections_[s]->objects_;
        for (std::size_t r = 0; r < objects.size(); ++r) {
            if (updated.count(objects[r].get())) updates.emplace_back(objects[r], IndexPath{s, r});
        }
    }
    // No updated object is in the result, so the delegate doesn't even get an empty batch.
    if (updates.empty()) return true;
    auto delegate = delegate_.lock();
    if (!delegate) return true;
    delegate->controllerWillChangeContent(*this);
    for (const auto& [object, path] : updates)
        delegate->controllerDidChangeObject(*this, object, path, ChangeType::Update, path);
    delegate->controllerDidChangeContent(*this);
    return true;
}

// Titles come in the order of their first section, each once: sections "Apple", "Avocado" and
// "Bean" give A and B. The list can be shorter than the sections, so a position in it is not a
// section index.
std::vector<std::string> FetchedResultsController::sectionIndexTitles() const {
    std::vector<std::string> titles;
    for (const auto& s : sections_) {
        if (s->indexTitle().empty()) continue;
        if (std::find(titles.begin(), titles.end(), s->indexTitle()) == titles.end())
            titles.push_back(s->indexTitle());
    }
    return titles;
}

fnd::Result<std::shared_ptr<Object>> FetchedResultsController::objectAtIndexPath(
    const IndexPath& indexPath) const {
    if (indexPath.section < sections_.size() &&
        indexPath.row < sections_[indexPath.section]->objects_.size()) {
        return sections_[indexPath.section]->objects_[indexPath.row];
    }
    std::string text = "index path (" + std::to_string(indexPath.section) + ", " +
                       std::to_string(indexPath.row) + ") is outside the " + std::to_string(objects_.size()) +
                       " fetched objects";
    VLOG_ERROR(text);
    return makeError(StoreError::IndexOutOfRange, text);
}

// Compares addresses, not keys: an object of another context for the same row is not found. The
// search goes through the sections one object at a time.
std::optional<IndexPath> FetchedResultsController::indexPathForObject(const Object& object) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& objects = sections_[s]->objects_;
        for (std::size_t r = 0; r < objects.size(); ++r) {
            if (objects[r].get() == &object) return IndexPath{s, r};
        }
    }
    return std::nullopt;
}

// Setting a delegate doesn't refresh the content. If changes went by without one, the next
// relevant change fetches again and is reported against the content held until then.
void FetchedResultsController::setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
}

// A cheap test by entity alone. Related entities count too, since a change there can alter
// matching, order or section names of the fetched objects.
bool FetchedResultsController::concerns(const ChangeNotification& change) const {
    for (int e : change.entityIndexes) {
        if (std::find(entities_.begin(), entities_.end(), e) != entities_.end()) return true;
    }
    return false;
}

std::optional<std::vector<std::shared_ptr<Object>>> FetchedResultsController::resultAfter(
    const ChangeNotification& change) const {
    // With a limit or an offset the edges of the window depend on rows not held here: when one of
    // 20 objects leaves, only a fetch knows which one moves up. A result that has missed a change
    // can't be built upon either.
    if (!current_ || !query_ || request_.fetchLimit > 0 || request_.fetchOffset > 0) return std::nullopt;
    // The wider binding is asked, so pending changes to what the section key reads count as well.
    detail::ContextImpl& context = *detail::ObjectAccess::contextImpl(*context_);
    // Unsaved changes that a fetch would see and no one reported.
    if (context.pendingAffects(*keyPaths_)) return std::nullopt;
    auto isOurs = [this](int entity) {
        return std::find(entities_.begin(), entities_.end(), entity) != entities_.end();
    };
    if (std::any_of(change.unlistedEntityIndexes.begin(), change.unlistedEntityIndexes.end(), isOurs))
        return std::nullopt;
    // Objects reached through a key path: a change of what the key paths read there can move objects
    // that are not listed.
    const std::vector<int> related(entities_.begin() + 1, entities_.end());
    auto isRelated = [&related](const std::shared_ptr<Object>& o) {
        return std::find(related.begin(), related.end(), detail::ObjectAccess::entityIndex(*o)) !=
               related.end();
    };
    if (std::any_of(change.inserted.begin(), change.inserted.end(), isRelated) ||
        std::any_of(change.deleted.begin(), change.deleted.end(), isRelated))
        return std::nullopt;
    for (std::size_t k = 0; k < change.updated.size(); ++k) {
        const auto& o = change.updated[k];
        if (!isRelated(o)) continue;
        // Without the list of changed properties there is no telling whether a key path reads what
        // changed.
        if (k >= change.changedProperties.size()) return std::nullopt;
        for (const PropertyChange& p : change.changedProperties[k]) {
            // query_ is enough here, without the section key: group reads every section name
            // again, so a change that only alters names needs no fetch.
            if (query_->relatedChangeMatters(*o, p.property, p.before)) return std::nullopt;
        }
    }

    // The listed objects of the fetched entity leave the result and come back where they now belong.
    const int entity = query_->entity().index();
    // Every reported object of the fetched entity is taken out first, and only inserted and
    // updated ones become candidates for a new place. In [a, b, c] with b updated, a and c are
    // kept and b is placed again. The set also keeps an object named in two lists from becoming a
    // candidate twice.
    std::unordered_set<const Object*> listed;
    std::vector<std::shared_ptr<Object>> candidates;
    for (const auto* objects : {&change.inserted, &change.updated, &change.deleted}) {
        for (const auto& o : *objects) {
            if (detail::ObjectAccess::entityIndex(*o) != entity || !listed.insert(o.get()).second) continue;
            if (objects != &change.deleted) candidates.push_back(o);
        }
    }
    std::vector<std::shared_ptr<Object>> result;
    result.reserve(objects_.size() + candidates.size());
    for (const auto& o : objects_) {
        // Dropped without a report (a refresh that found its row gone): only a fetch knows the rest.
        if (detail::ObjectAccess::invalid(*o)) return std::nullopt;
        // The kept objects were not reported as changed, so they are still in sorted order, which
        // the search below relies on.
        if (!listed.count(o.get())) result.push_back(o);
    }
    const detail::Resolver resolve = context.resolver();
    auto before = [&](const std::shared_ptr<Object>& a, const std::shared_ptr<Object>& b) {
        return query_->less(*a, *b, resolve);
    };
    // Filtering comes before sorting, so that removed or invalid objects are never compared. It
    // also catches an object listed as updated that has been deleted since.
    std::erase_if(candidates, [&](const std::shared_ptr<Object>& o) {
        auto state = detail::ObjectAccess::state(*o);
        return detail::ObjectAccess::invalid(*o) || state == detail::ObjectAccess::State::Deleted ||
               state == detail::ObjectAccess::State::Removed || !query_->matches(*o, resolve);
    });
    if (candidates.empty()) return result;
    // In order, each after the kept objects that sort before it: one pass places them all.
    std::sort(candidates.begin(), candidates.end(), before);
    // Merges the two sorted lists. With kept objects sorting as 10, 20, 40 and candidates as 15,
    // 30, the loop moves 10, adds 15, moves 20, adds 30, and the last line moves 40.
    std::vector<std::shared_ptr<Object>> merged;
    merged.reserve(result.size() + candidates.size());
    auto kept = result.begin();
    for (auto& o : candidates) {
        // The search starts at the first object not yet moved. Earlier slots have been emptied by
        // the move and must not be compared again; since the candidates are sorted, none belongs
        // before that point.
        auto place = std::upper_bound(kept, result.end(), o, before);
        std::move(kept, place, std::back_inserter(merged));
        kept = place;
        merged.push_back(std::move(o));
    }
    std::move(kept, result.end(), std::back_inserter(merged));
    return merged;
}

void FetchedResultsController::contextObjectsDidChange(Context& context, const ChangeNotification& change) {
    if (!fetched_ || !concerns(change)) return;
    // With no one to tell, the work is skipped and the content goes stale. Clearing current_ makes
    // the next change that is followed take the fetch instead of building on it.
    if (delegate_.expired()) {
        current_ = false;
        return;
    }
    // A delegate may let go of the last other reference to the controller during a callback; this
    // one keeps it alive until the batch has ended.
    auto keepAlive = shared_from_this();
    auto objects = resultAfter(change);
    if (!objects) {
        auto fetched = context_->fetch(request_);
        if (!fetched) {
            // The old content stays in place and the delegate hears nothing. The next relevant
            // change tries a fetch again.
            current_ = false;
            VLOG_ERROR("fetched results of ", request_.entityName,
                       " could not be updated: ", fetched.error()->localizedDescription());
            return;
        }
        objects = std::move(fetched).value();
        current_ = true;
    }
    // The old content is moved aside, which also keeps objects that left the result alive until
    // their deletes are reported. The members must hold the new content before report runs,
    // because it compares against them.
    Content old{std::move(objects_), std::move(sections_)};
    Content now = group(std::move(*objects));
    objects_ = std::move(now.objects);
    sections_ = std::move(now.sections);
    report(old, change);
}

// Compares in two steps: first which sections stay, then what became of each object given that.
// The changes are collected and sorted before the first callback.
void FetchedResultsController::report(const Content& old, const ChangeNotification& change) {
    if (reportUpdatesInPlace(old, change)) return;
    // Sections: the ones kept in both, in an order that agrees with both contents; the others are
    // deleted and inserted.
    auto oldKeys = sectionKeys(old.sections);
    auto newKeys = sectionKeys(sections_);
    std::unordered_map<std::string, std::size_t> newSectionIndex;
    for (std::size_t j = 0; j < newKeys.size(); ++j) newSectionIndex[newKeys[j]] = j;
    // Two parallel lists: the old and the new index of each section found in both contents, in old
    // order.
    std::vector<std::size_t> keptOld, keptNew;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
        auto it = newSectionIndex.find(oldKeys[i]);
        if (it != newSectionIndex.end()) {
            keptOld.push_back(i);
            keptNew.push_back(it->second);
        }
    }
    // Sections that changed places relative to the others can't be reported as moves. For A, B, C
    // becoming C, A, B the new indexes are {1, 2, 0}: A and B stay, while C is deleted at old
    // index 2 and inserted at new index 0.
    auto stays = longestIncreasing(keptNew);
    std::vector<long> oldToNew(old.sections.size(), -1);
    std::vector<bool> newIsKept(sections_.size(), false);
    for (std::size_t k = 0; k < keptOld.size(); ++k) {
        if (!stays[k]) continue;
        oldToNew[keptOld[k]] = static_cast<long>(keptNew[k]);
        newIsKept[keptNew[k]] = true;
    }
    std::vector<std::size_t> deletedSections, insertedSections;
    for (std::size_t i = 0; i < old.sections.size(); ++i) {
        if (oldToNew[i] < 0) deletedSections.push_back(i);
    }
    for (std::size_t j = 0; j < sections_.size(); ++j) {
        if (!newIsKept[j]) insertedSections.push_back(j);
    }

    // Looked up by address, which works because the context's objects are shared between the old
    // and the new content.
    std::unordered_map<const Object*, IndexPath> oldPaths, newPaths;
    for (std::size_t s = 0; s < old.sections.size(); ++s) {
        for (std::size_t r = 0; r < old.sections[s]->objects_.size(); ++r)
            oldPaths[old.sections[s]->objects_[r].get()] = {s, r};
    }
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        for (std::size_t r = 0; r < sections_[s]->objects_.size(); ++r)
            newPaths[sections_[s]->objects_[r].get()] = {s, r};
    }
    std::unordered_set<const Object*> updated;
    for (const auto& o : change.updated) updated.insert(o.get());

    struct ObjectChange {
        std::shared_ptr<Object> object;
        std::optional<IndexPath> from, to;
    };
    std::vector<ObjectChange> deletes, inserts, moves, updates;
    struct Candidate {
        std::shared_ptr<Object> object;
        IndexPath from, to;
    };
    // By new section: the objects that stay in a kept section, for which only the row can differ.
    std::vector<std::vector<Candidate>> candidates(sections_.size());

    for (std::size_t s = 0; s < old.sections.size(); ++s) {
        for (const auto& o : old.sections[s]->objects_) {
            IndexPath from = oldPaths[o.get()];
            auto found = newPaths.find(o.get());
            bool oldSectionGone = oldToNew[s] < 0;
            if (found == newPaths.end()) {
                if (!oldSectionGone) deletes.push_back({o, from, std::nullopt});
                continue;
            }
            IndexPath to = found->second;
            bool newSectionAdded = !newIsKept[to.section];
            // The delete of the old section and the insert of the new one already cover this
            // object.
            if (oldSectionGone && newSectionAdded) continue;
            // The object was in the result before, but its old row goes with the deleted section,
            // so only its arrival is left to report. The next case is the mirror image: the
            // inserted section brings the object, and only its departure from a kept section is
            // told.
            if (oldSectionGone) {
                inserts.push_back({o, std::nullopt, to});
            } else if (newSectionAdded) {
                deletes.push_back({o, from, std::nullopt});
            } else if (static_cast<std::size_t>(oldToNew[s]) != to.section) {
                moves.push_back({o, from, to});
            } else {
                candidates[to.section].push_back({o, from, to});
            }
        }
    }
    // Objects new to the result. Those in an inserted section are left out, since the section
    // report covers them.
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (!newIsKept[s]) continue;
        for (const auto& o : sections_[s]->objects_) {
            if (!oldPaths.count(o.get())) inserts.push_back({o, std::nullopt, newPaths[o.get()]});
        }
    }
    for (auto& list : candidates) {
        // `list` is in old row order; the objects whose new rows increase along it stay in place.
        std::vector<std::size_t> rows;
        for (const auto& c : list) rows.push_back(c.to.row);
        // Only the relative order counts, so rows shifted by an insert or a delete are not moves.
        // If a, b, c become c, a, b, the new rows are {1, 2, 0}: a and b stay and only c moves,
        // from row 2 to row 0.
        auto inPlace = longestIncreasing(rows);
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (!inPlace[k]) {
                // Being a move takes precedence, so the updated set is not asked for these
                // objects.
                moves.push_back({list[k].object, list[k].from, list[k].to});
            } else if (updated.count(list[k].object.get())) {
                updates.push_back({list[k].object, list[k].from, list[k].to});
            }
        }
    }
    // Reached, for example, when a related object changed but neither the order nor the sections
    // did; the delegate then gets no empty batch.
    if (deletedSections.empty() && insertedSections.empty() && deletes.empty() && inserts.empty() &&
        moves.empty() && updates.empty()) {
        return;
    }
    // Holding the delegate strongly for the whole batch means that a started batch also gets its
    // closing call.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // Each list has the path it is sorted by: deletes and updates were given an old path, inserts
    // and moves a new one.
    std::sort(deletes.begin(), deletes.end(), [](const auto& a, const auto& b) { return *a.from > *b.from; });
    std::sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return *a.to < *b.to; });
    std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return *a.to < *b.to; });
    std::sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) { return *a.from < *b.from; });

    delegate->controllerWillChangeContent(*this);
    // The indexes were collected in ascending order, so walking backwards gives the descending
    // order that deletes need.
    for (auto it = deletedSections.rbegin(); it != deletedSections.rend(); ++it) {
        // The section comes from the old content, since the controller's own sections no longer
        // include it.
        delegate->controllerDidChangeSection(*this, *old.sections[*it], *it, ChangeType::Delete);
    }
    for (std::size_t j : insertedSections) {
        delegate->controllerDidChangeSection(*this, *sections_[j], j, ChangeType::Insert);
    }
    for (const auto& c : deletes)
        delegate->controllerDidChangeObject(*this, c.object, c.from, ChangeType::Delete, std::nullopt);
    for (const auto& c : inserts)
        delegate->controllerDidChangeObject(*this, c.object, std::nullopt, ChangeType::Insert, c.to);
    for (const auto& c : moves)
        delegate->controllerDidChangeObject(*this, c.object, c.from, ChangeType::Move, c.to);
    for (const auto& c : updates)
        delegate->controllerDidChangeObject(*this, c.object, c.from, ChangeType::Update, c.to);
    delegate->controllerDidChangeContent(*this);
}

}  // namespace store

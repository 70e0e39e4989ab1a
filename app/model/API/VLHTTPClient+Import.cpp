// The catalogue page import and the search-reply import of the back-end client.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "API/VLErrorResponse.h"
#include "API/VLHTTPClient.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "store/Context.h"
#include "store/Predicate.h"
#include "store/StoreError.h"
#include "xml/Document.h"

namespace {

using store::Key;

// A reply mapped as a channel: its dictionary and why it cannot be stored, if it cannot.
struct MappedChannel {
    fnd::Value dictionary;
    fnd::ErrorPtr mappingError;
    bool usable = false;
};

MappedChannel mapChannel(const xml::Document& document) {
    MappedChannel mapped;
    auto dictionary = VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(document.documentNode());
    if (dictionary)
        mapped.dictionary = std::move(dictionary).value();
    else
        mapped.mappingError = dictionary.error();
    mapped.usable = mapped.dictionary.isDictionary() && !mapped.mappingError &&
                    !fnd::isEmpty(mapped.dictionary[VLChannelAttributes::guid]);
    return mapped;
}

// A feed page (it has a channel element) whose channel cannot be stored. Reported as a parse error so
// that the screen waiting for the page gets an answer instead of waiting for ever.
fnd::ErrorPtr unusableChannelError(const xml::Document& document, const MappedChannel& mapped) {
    if (document.documentNode().select("./rss/channel").empty()) return nullptr;
    fnd::ErrorPtr error = fnd::Error::make(
        kVLHTTPClientErrorDomain, 0,
        fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "Failed to parse xml response"},
                        {fnd::kLocalizedFailureReasonKey, "The page's channel has no guid."}});
    if (mapped.mappingError) error = error->withUnderlyingError(mapped.mappingError);
    return error;
}

// A reply without a usable channel read as the back end's error document.
fnd::ErrorPtr errorFromErrorDocument(const xml::Document& document) {
    auto reply = VLErrorResponse::fromXMLNode(document.documentNode());
    if (!reply) return reply.error();
    if (!*reply) return nullptr;
    const std::optional<std::string> code = (*reply)->errorCode();
    if (code == "TS1005")
        return fnd::Error::make(kVLServiceErrorDomain, VLServiceError::GeoBlocked, fnd::Dictionary{});
    if (code == "TS1009")
        return fnd::Error::make(kVLServiceErrorDomain, VLServiceError::Maintenance, fnd::Dictionary{});
    if (code && !code->empty())
        return fnd::Error::make(kVLServiceErrorDomain, fnd::intValue(fnd::replaceAll(*code, "TS", "")),
                                fnd::Dictionary{});
    return nullptr;
}

std::shared_ptr<VLChannel> storedChannel(store::Context& context, const std::string& guid) {
    return fnd::valueOrLogged(VLChannel::fetchFirstByAttribute(context, VLChannelAttributes::guid, guid),
                              "fetching a stored channel");
}

// The stored channel as the main context sees it; nothing when the store never opened.
std::shared_ptr<VLChannel> storedChannel(const std::shared_ptr<VLCoreDataService>& service,
                                         const std::string& guid) {
    auto context = service ? service->mainContext() : nullptr;
    return context ? storedChannel(*context, guid) : nullptr;
}

// The import needs a store: when there is none (it could not be opened, or it was invalidated, as the
// program ends) the import completes with why, instead of touching a missing context. A reply that
// stores nothing (a bookmark's, a session's DELETE) is read without it.
fnd::ErrorPtr storeUnavailableError(const std::shared_ptr<VLCoreDataService>& service) {
    if (service && service->mainContext() && !service->isInvalidated()) return nullptr;
    if (service && service->openError()) return service->openError();
    return store::invalidatedError();
}

// Detaches the stored items of the channel that are not on this page; they stay in the store.
void detachItemsMissingFromPage(store::Context& context, const std::string& channelGUID,
                                const fnd::Value& page) {
    // A page of a channel never stored has nothing to detach: one lookup of the channel instead of a
    // query naming every guid of the page.
    auto channel = VLChannel::fetchFirstByAttribute(context, VLChannelAttributes::guid, channelGUID);
    if (channel && !*channel) return;
    fnd::Array guids;
    for (const fnd::Value& item : page[VLChannelRelationships::items].arrayItems()) {
        if (!fnd::isEmpty(item[VLItemAttributes::guid])) guids.push_back(item[VLItemAttributes::guid]);
    }
    store::Predicate onChannel = Key("channel.guid") == channelGUID;
    store::Predicate predicate =
        guids.empty() ? onChannel : onChannel && !Key(VLItemAttributes::guid).in(guids);
    for (const auto& item :
         fnd::valueOrLogged(VLItem::fetch(context, predicate), "fetching the items left off a page"))
        item->setChannel(nullptr);
}

// Numbers the page's items from the page's offset.
void numberItems(fnd::Value& page, std::uint64_t offset) {
    fnd::Value* items = page.mutableDictionary().find(VLChannelRelationships::items);
    if (!items || !items->isArray()) return;
    std::uint64_t position = offset;
    for (fnd::Value& item : items->mutableArray()) {
        if (item.isDictionary()) item.mutableDictionary().set(VLItemAttributes::indexInChannel, position);
        ++position;
    }
}

// Mapping and saving are one task on the store's queue, and the merge and the completion one turn of
// the main queue: each hand-off between threads costs more than mapping a short page.
struct PageImport {
    store::Stack::Block block;
    store::Stack::SaveCompletion done;
};

PageImport pageImport(std::shared_ptr<VLCoreDataService> service, std::shared_ptr<xml::Document> document,
                      std::uint64_t offset, bool clearExistingData, VLHTTPClient::Completion completion) {
    struct Outcome {
        std::string guid;
        fnd::ErrorPtr error;
        std::shared_ptr<xml::Document> unusable;  // the reply, handed back with the error
    };
    auto outcome = std::make_shared<Outcome>();
    PageImport job;
    // Only the block holds the document: a page that was stored is freed on the store's queue once the
    // merge is on its way, not on the main thread after the completion (freeing a parsed page costs a
    // fifth of parsing it).
    job.block = [document = std::move(document), outcome, offset,
                 clearExistingData](store::Context& context) {
        MappedChannel mapped = mapChannel(*document);
        if (!mapped.usable) {
            outcome->unusable = document;
            outcome->error = unusableChannelError(*document, mapped);
            if (!outcome->error) outcome->error = errorFromErrorDocument(*document);
            return;
        }
        outcome->guid = mapped.dictionary[VLChannelAttributes::guid].stringValue();
        fnd::Value page = std::move(mapped.dictionary);
        if (clearExistingData) detachItemsMissingFromPage(context, outcome->guid, page);
        numberItems(page, offset);
        VLChannel::createFromJSON(page, context);
    };
    job.done = [service = std::move(service), outcome, completion = std::move(completion)](
                   bool, fnd::ErrorPtr error) {
        if (outcome->unusable) {
            if (completion) completion(outcome->error, outcome->unusable);
            return;
        }
        if (completion)
            completion(error, outcome->guid.empty() ? nullptr : storedChannel(service, outcome->guid));
        // The service answers again: what it did not take before goes now.
        if (!error && !outcome->guid.empty())
            if (auto client = VLHTTPClient::sharedClient()) client->sendUnsentBookmarks();
    };
    return job;
}

}  // namespace

void VLHTTPClient::handleXMLResponse(const fnd::Value& response, std::optional<std::uint64_t> startingOffset,
                                     bool clearExistingData, Completion completion) {
    auto document = std::dynamic_pointer_cast<xml::Document>(response.asObject());
    if (!document) {
        if (completion) fnd::dispatchMain([completion] { completion(nullptr, nullptr); });
        return;
    }
    // The store is taken now: after a restart meanwhile, this import writes nothing into the new store
    // and completes with the old one's error.
    std::shared_ptr<VLCoreDataService> service = VLCoreDataService::registeredService();
    if (storeUnavailableError(service)) {
        // Nothing can be stored: the reply is only read for why, off the main thread.
        fnd::globalQueue().async([document, service, completion = std::move(completion)] {
            MappedChannel mapped = mapChannel(*document);
            if (!completion) return;
            if (!mapped.usable) {
                fnd::ErrorPtr error = unusableChannelError(*document, mapped);
                if (!error) error = errorFromErrorDocument(*document);
                fnd::dispatchMain([completion, error, document] { completion(error, document); });
                return;
            }
            fnd::ErrorPtr error = storeUnavailableError(service);
            fnd::dispatchMain([completion, error] { completion(error, nullptr); });
        });
        return;
    }

    PageImport import =
        pageImport(service, document, startingOffset.value_or(0), clearExistingData, std::move(completion));
    service->backgroundSave(std::move(import.block), std::move(import.done));
}

void VLHTTPClient::importReplyOnStoreQueue(std::shared_ptr<VLCoreDataService> service,
                                           const fnd::Value& response,
                                           std::optional<std::uint64_t> startingOffset,
                                           bool clearExistingData, Completion completion) {
    auto document = std::dynamic_pointer_cast<xml::Document>(response.asObject());
    if (!document || !service || service->isInvalidated()) {
        // Not XML, or the store was restarted since the request went out: answered on the main queue,
        // with the store registered there now.
        fnd::dispatchMain([response, startingOffset, clearExistingData, completion = std::move(completion),
                           service = std::move(service)] {
            handleXMLResponse(response, startingOffset, clearExistingData, completion);
        });
        return;
    }
    // The completion holds the service: it is let go on the main queue.
    store::Stack& stack = *service;
    PageImport import = pageImport(std::move(service), document, startingOffset.value_or(0),
                                   clearExistingData, std::move(completion));
    stack.saveOnBackgroundQueue(std::move(import.block), std::move(import.done));
}

std::shared_ptr<net::DataTask> VLHTTPClient::getPageAndImport(
    const std::string& path, const std::optional<fnd::Dictionary>& parameters,
    std::optional<std::uint64_t> startingOffset, bool clearExistingItems, Completion completion) {
    Failure failure = onFailure(completion);
    std::shared_ptr<VLCoreDataService> service = VLCoreDataService::registeredService();
    std::shared_ptr<fnd::DispatchQueue> queue = service ? service->backgroundQueue() : nullptr;
    if (!queue || storeUnavailableError(service)) {
        // No store to save into: the main-queue import reports why.
        Success success = [completion, startingOffset, clearExistingItems](
                              const std::shared_ptr<net::DataTask>&, const fnd::Value& object) {
            handleXMLResponse(object, startingOffset, clearExistingItems, completion);
        };
        return getPath(path, parameters, false, std::move(success), std::move(failure));
    }
    // The reply is parsed on the store's queue and imported there in the same task; only a failure
    // goes through the main queue first. Blocks that reach the main queue are moved there, so what
    // they hold is let go on it.
    auto start = [&](const net::Request& request) {
        auto taskRef = std::make_shared<std::weak_ptr<net::DataTask>>();
        auto task = dataTask(
            request,
            [taskRef, service, startingOffset, clearExistingItems, completion = std::move(completion),
             failure = std::move(failure)](std::shared_ptr<const fnd::HTTPResponse>, fnd::Value object,
                                           fnd::ErrorPtr error) mutable {
                if (!error) {
                    importReplyOnStoreQueue(std::move(service), object, startingOffset, clearExistingItems,
                                            std::move(completion));
                    // The failure block holds the caller's completion too, and what it holds belongs
                    // to the main thread: let go of it there.
                    fnd::dispatchMain([failure = std::move(failure)] {});
                    return;
                }
                fnd::dispatchMain([task = taskRef->lock(), object = std::move(object),
                                   error = std::move(error), failure = std::move(failure),
                                   completion = std::move(completion), service = std::move(service)] {
                    if (failure) failure(task, object, error);
                });
            },
            queue);
        *taskRef = task;
        task->resume();
        return task;
    };
    return buildAndStart("GET", path, parameters, start, failure);
}

VLHTTPClient::Success VLHTTPClient::searchOnSuccess(Completion completion) {
    return [completion = std::move(completion)](const std::shared_ptr<net::DataTask>&,
                                                const fnd::Value& object) {
        auto document = std::dynamic_pointer_cast<xml::Document>(object.asObject());
        if (!document) {
            if (completion) completion(nullptr, nullptr);
            return;
        }
        MappedChannel mapped = mapChannel(*document);
        if (!mapped.usable) {
            fnd::ErrorPtr error = unusableChannelError(*document, mapped);
            if (!error) error = mapped.mappingError;
            if (completion) completion(error, document);
            return;
        }

        auto service = VLCoreDataService::registeredService();
        if (fnd::ErrorPtr error = storeUnavailableError(service)) {
            if (completion) completion(error, nullptr);
            return;
        }
        const std::string guid = mapped.dictionary[VLChannelAttributes::guid].stringValue();
        auto done = [service, guid, completion](bool, fnd::ErrorPtr error) {
            if (completion) completion(error, storedChannel(service, guid));
        };
        if (!storedChannel(service, guid)) {
            service->backgroundSave(
                [page = std::move(mapped.dictionary)](store::Context& context) {
                    VLChannel::createFromJSON(page, context);
                },
                done);
            return;
        }
        // A stored search channel keeps its own attributes; its items are replaced, in reply order.
        service->backgroundSave(
            [page = std::move(mapped.dictionary), guid](store::Context& context) {
                auto channel = storedChannel(context, guid);
                if (!channel) {
                    VLChannel::createFromJSON(page, context);
                    return;
                }
                const fnd::Value& items = page[VLChannelRelationships::items];
                auto rows = VLItem::storedItemsFor(items, context);
                if (!rows) {
                    VLOG_ERROR("cannot look up the search results' items: ", rows.error()->description());
                    return;
                }
                channel->setItems({});
                for (const fnd::Value& itemDictionary : items.arrayItems()) {
                    if (auto item = VLItem::createFromJSON(itemDictionary, context, *rows))
                        item->setChannel(channel);
                }
            },
            done);
    };
}

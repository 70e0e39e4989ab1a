/*
 * Answers a player's requests for "skd:" keys by posting the player's key message to a key server
 * and handing back the bytes it returns. Each accepted request becomes an Exchange, held in the
 * delegate's list while it runs. Its attempts run one after another, with answers, time-outs and
 * retries hopping through one serial queue, until a key arrives, the attempts run out or the
 * request is dropped. The delegate owns its exchanges and they point back weakly, so destroying it
 * cancels what is left. Two locks are in play, the delegate's for the list and each exchange's for
 * its progress, and no path holds both at once.
 */
#include "MoviePlayer/VLLumenoAssetLoaderDelegate.h"

#include <algorithm>
#include <utility>

#include "API/VLHTTPClient.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/URL.h"

namespace {

constexpr const char* kDRMErrorDomain = "com.vantorlumeno";

class StandardTransport final : public VLKeyServerTransport {
  public:
    std::uint64_t start(const net::Request& request, net::Transport::Completion done) override {
        return net::Transport::shared().start(request, std::move(done));
    }
    // Zero stands for "no transfer". timedOut and cancel pass on whatever id they hold without
    // testing it, so the test has to be here.
    void cancel(std::uint64_t transferId) override {
        if (transferId) net::Transport::shared().cancel(transferId);
    }
};

// Returns null only for a usable key. The order matters: a transport error is passed on as it is,
// and only then are status, type and body judged.
fnd::ErrorPtr describeFailure(const net::TransferResult& result) {
    if (result.error) return result.error;
    // With no response the status becomes 0, which falls outside 200 to 299 and is reported as a
    // bad answer.
    const int status = result.response ? result.response->statusCode : 0;
    if (status < 200 || status > 299)
        return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::BadServerResponse,
                                "The key server answered with status " + std::to_string(status) + ".")
            ->withResponse(result.response);
    // A page is an error page whatever its status: a key is never text.
    if (result.response && fnd::containsCaseInsensitive(result.response->mimeType(), "html"))
        return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::CannotDecodeContentData,
                                "The key server answered with a page, not a key.")
            ->withResponse(result.response);
    // A success status alone is not enough: a 204 with no body ends here and counts as a failed
    // attempt.
    if (result.body.empty())
        return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::ZeroByteResource,
                                "The key server answered with no key.");
    return nullptr;
}

}  // namespace

VLKeyServerCredentials VLKeyServerCredentials::fromSharedClient() {
    VLKeyServerCredentials credentials;
    auto client = VLHTTPClient::sharedClient();
    // Without a client every field stays empty, and keyRequest then leaves out both device
    // headers.
    if (!client) return credentials;
    if (auto base = client->baseURL()) {
        if (auto url = fnd::URL::parse(*base)) {
            credentials.host = url->host().value_or("");
            if (auto port = url->port(); port && !credentials.host.empty())
                credentials.host += ":" + std::to_string(*port);
        }
    }
    credentials.deviceId = client->deviceId();
    credentials.deviceToken = client->deviceToken().value_or("");
    return credentials;
}

std::shared_ptr<VLKeyServerTransport> VLKeyServerTransport::standard() {
    static const auto transport = std::make_shared<StandardTransport>();
    return transport;
}

// One key request and its attempts. Its state is guarded by its mutex: attempts end on the "DRM
// Queue", cancellation comes from the main thread.
struct VLLumenoAssetLoaderDelegate::Exchange : std::enable_shared_from_this<Exchange> {
    std::weak_ptr<VLLumenoAssetLoaderDelegate> owner;
    std::shared_ptr<VLKeyServerTransport> transport;
    std::shared_ptr<media::AssetResourceLoadingRequest> request;
    net::Request keyRequest;

    std::mutex mutex;
    int attempt = 0;
    std::uint64_t generation = 0;  // of the attempt under way; stale answers and time-outs are dropped
    std::uint64_t transferId = 0;
    bool done = false;

    // The player dropped the request (its item seeked or went away): no more attempts, no report.
    bool abandonIfUnwanted() {
        if (!request->isCancelled()) return false;
        {
            std::lock_guard lock(mutex);
            // Already settled elsewhere, but still true, so that the caller stops too.
            if (done) return true;
            done = true;
            ++generation;
        }
        // The exchange's lock is released by now. The loader taken here may be the last hold on
        // the delegate, whose destructor locks the exchanges still in its list.
        if (auto loader = owner.lock()) loader->forget(this);
        return true;
    }

    void startAttempt() {
        // Asked before each attempt, so a request dropped during the retry delay sends nothing
        // more.
        if (abandonIfUnwanted()) return;
        std::uint64_t current;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            ++attempt;
            // Each attempt carries its own number. Say the first gets 1: a time-out makes it 2,
            // attemptFailed 3 and the next attempt 4, so a late answer still carrying 1 matches
            // nothing.
            current = ++generation;
        }
        // Callbacks hold the exchange weakly, so the delegate's list decides how long it lives.
        // Once forgotten, it is simply not found by leftover timers and answers.
        std::weak_ptr<Exchange> weak = weak_from_this();
        auto id = transport->start(keyRequest, [weak, current](net::TransferResult result) {
            drmQueue().async([weak, current, result = std::move(result)] {
                if (auto self = weak.lock()) self->attemptEnded(current, result);
            });
        });
        {
            std::lock_guard lock(mutex);
            // The id is kept only if this attempt is still the current one. The exchange then
            // zeroes the local copy; otherwise the id stays set and the transfer is cancelled
            // below.
            if (generation == current) transferId = std::exchange(id, 0);
        }
        // Cancelled while the transfer was being started: it is nobody's now.
        if (id) transport->cancel(id);
        // This timer is never withdrawn. If the attempt ends first, the generation has moved on or
        // the exchange is done, and timedOut returns at once.
        fnd::dispatchMainAfter(kAttemptTimeout, [weak, current] {
            drmQueue().async([weak, current] {
                if (auto self = weak.lock()) self->timedOut(current);
            });
        });
    }

    void attemptEnded(std::uint64_t current, const net::TransferResult& result) {
        auto failure = describeFailure(result);
        {
            std::lock_guard lock(mutex);
            // Testing and claiming happen under one lock, so of an answer, a time-out and a
            // cancellation only the first takes effect.
            if (done || current != generation) return;
            transferId = 0;
            // Only success settles the exchange here. A failure leaves it open, since
            // attemptFailed may still schedule another attempt.
            if (!failure) done = true;
        }
        if (failure) return attemptFailed(failure);
        request->dataRequest().respondWithData(result.body);
        request->finishLoading();
        if (auto loader = owner.lock()) loader->forget(this);
    }

    void timedOut(std::uint64_t current) {
        std::uint64_t id;
        {
            std::lock_guard lock(mutex);
            if (done || current != generation) return;
            id = transferId;
            transferId = 0;
            ++generation;  // the cancelled transfer's answer is stale
        }
        transport->cancel(id);
        attemptFailed(
            fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::TimedOut, "The request timed out."));
    }

    void attemptFailed(const fnd::ErrorPtr& error) {
        if (abandonIfUnwanted()) return;
        bool last;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            // Makes the failed attempt's own timer stale during the retry delay. Otherwise a quick
            // failure could be counted a second time when that timer fires, and start a second
            // chain of retries.
            ++generation;
            // The count includes the attempt that just failed: with a limit of 3, failures 1 and 2
            // lead to a retry and failure 3 is final.
            last = attempt >= kMaxAttempts;
            if (last) done = true;
            VLOG_ERROR("DRM Failed with error ", error->description(), ": attempt ", attempt, " of ",
                       kMaxAttempts);
        }
        if (!last) {
            std::weak_ptr<Exchange> weak = weak_from_this();
            fnd::dispatchMainAfter(kRetryDelay, [weak] {
                drmQueue().async([weak] {
                    if (auto self = weak.lock()) self->startAttempt();
                });
            });
            return;
        }
        // Locked once and held to the end, so the report and the removal from the list reach the
        // same delegate. If it is gone, the request is still finished.
        auto loader = owner.lock();
        if (loader) loader->exchangeFailed(error);
        request->finishLoadingWithError(error);
        if (loader) loader->forget(this);
    }

    // Called by cancelAll, which has already emptied the list, so there is no forget here. Setting
    // done first keeps the cancelled transfer's answer from finishing the request again.
    void cancel() {
        std::uint64_t id;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            ++generation;
            id = transferId;
            transferId = 0;
        }
        transport->cancel(id);
        request->finishLoadingWithError(
            fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled, "cancelled"));
    }
};

std::shared_ptr<VLLumenoAssetLoaderDelegate> VLLumenoAssetLoaderDelegate::create(
    VLKeyServerCredentials credentials, std::shared_ptr<VLKeyServerTransport> transport) {
    return std::shared_ptr<VLLumenoAssetLoaderDelegate>(
        new VLLumenoAssetLoaderDelegate(std::move(credentials), std::move(transport)));
}

VLLumenoAssetLoaderDelegate::VLLumenoAssetLoaderDelegate(VLKeyServerCredentials credentials,
                                                         std::shared_ptr<VLKeyServerTransport> transport)
    : credentials_(std::move(credentials)), transport_(std::move(transport)) {}

VLLumenoAssetLoaderDelegate::~VLLumenoAssetLoaderDelegate() {
    // The exchanges' weak pointers to this object have already expired, so requests still open are
    // finished from here.
    cancelAll();
}

fnd::SerialQueue& VLLumenoAssetLoaderDelegate::drmQueue() {
    // Allocated once and never deleted, so work that arrives while the process is exiting still
    // finds a queue.
    static auto* queue = new fnd::SerialQueue("DRM Queue");
    return *queue;
}

std::string VLLumenoAssetLoaderDelegate::contentIdentifier(const std::string& keyURI) {
    // A scheme is case-insensitive: "SKD://" is a key URI as much as "skd://".
    auto hasScheme = [&keyURI](std::string_view prefix) {
        return keyURI.size() >= prefix.size() &&
               fnd::equalsCaseInsensitive(std::string_view(keyURI).substr(0, prefix.size()), prefix);
    };
    if (hasScheme("skd://")) return keyURI.substr(6);
    if (hasScheme("skd:")) return keyURI.substr(4);
    return {};
}

// Built once per exchange and reused for every attempt, so a later change to assetId_ does not
// reach retries already under way.
net::Request VLLumenoAssetLoaderDelegate::keyRequest(const std::string& contentId,
                                                     const std::string& message) const {
    net::Request request;
    auto components = fnd::URLComponents::parse("https://" + credentials_.host + "/tsoffice/drm/fps/");
    if (components) {
        components->setQueryItems(
            std::vector<fnd::URLQueryItem>{{"keyId", contentId}, {"assetId", assetId_}});
        request.url = components->string().value_or("");
    }
    request.method = "POST";
    request.setValue("application/octect-stream", "Content-Type");
    if (!credentials_.deviceId.empty()) request.setValue(credentials_.deviceId, "X-Tessaro-DeviceId");
    if (!credentials_.deviceToken.empty())
        request.setValue(credentials_.deviceToken, "X-Tessaro-DeviceToken");
    request.body = message;
    // The same limit as the timer in startAttempt. Whichever fires first ends the attempt, and the
    // generation check drops the other.
    request.timeoutInterval = kAttemptTimeout;
    return request;
}

bool VLLumenoAssetLoaderDelegate::shouldWaitForLoadingOfRequestedResource(
    media::AssetResourceLoader& loader, std::shared_ptr<media::AssetResourceLoadingRequest> request) {
    (void)loader;
    const std::string& url = request->URL();
    // False tells the player that this delegate does not take the request. True means the request
    // is finished here or by its exchange.
    if (url.size() < 4 || !fnd::equalsCaseInsensitive(std::string_view(url).substr(0, 4), "skd:"))
        return false;

    std::string certificate;
    if (auto path = fnd::Bundle::main().pathForResource("vantorlumeno", "der"))
        certificate = fnd::files::readFile(*path).value_or("");
    const std::string contentId = contentIdentifier(url);
    if (contentId.empty()) {
        VLOG_ERROR("Error creating server request: the key URI names no content");
        request->finishLoadingWithError(fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::BadURL,
                                                         "The key request names no content."));
        return true;
    }
    auto message = request->streamingContentKeyRequestDataForApp(certificate, contentId);
    if (!message) {
        VLOG_ERROR("Error creating server request: ", message.error()->description());
        return false;
    }

    auto exchange = std::make_shared<Exchange>();
    // The delegate's list owns the exchange, so a strong pointer back would keep both alive for
    // good.
    exchange->owner = weak_from_this();
    exchange->transport = transport_;
    exchange->request = std::move(request);
    exchange->keyRequest = keyRequest(contentId, *message);
    {
        std::lock_guard lock(mutex_);
        // Checked under the same lock as the insertion: either cancelAll finds the exchange in the
        // list, or the cancellation is seen here and the exchange never starts.
        if (cancelled_) {
            exchange->done = true;
        } else {
            exchanges_.push_back(exchange);
        }
    }
    if (exchange->done) {
        exchange->request->finishLoadingWithError(
            fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled, "cancelled"));
        return true;
    }
    // Must come after the insertion into the list, since the callbacks hold only weak pointers and
    // the local one ends with this function.
    exchange->startAttempt();
    return true;
}

void VLLumenoAssetLoaderDelegate::exchangeFailed(const fnd::ErrorPtr& lastError) {
    VLOG_ERROR("DRM FAILED: ", lastError->description());
    {
        std::lock_guard lock(mutex_);
        // After cancelAll a failure is logged but no longer reported to the handler.
        if (cancelled_) return;
    }
    // The handler is the engine, which belongs to the main thread: it is reached there, so that no hold
    // taken on this queue can be the one that ends it.
    fnd::dispatchMain([handler = drmErrorHandler_] {
        // The handler gets one fixed error with code -1. The real cause goes to the log and to the
        // player's request.
        if (auto alive = handler.lock())
            alive->drmErrorOccurred(fnd::Error::make(kDRMErrorDomain, -1, "Playback DRM failure."));
    });
}

// The pointer is only compared, and an exchange no longer in the list is ignored. Callers must not
// hold mutex_, which is taken here.
void VLLumenoAssetLoaderDelegate::forget(const Exchange* exchange) {
    std::lock_guard lock(mutex_);
    std::erase_if(exchanges_, [exchange](const std::shared_ptr<Exchange>& e) { return e.get() == exchange; });
}

void VLLumenoAssetLoaderDelegate::cancelAll() {
    std::vector<std::shared_ptr<Exchange>> running;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        // Taking the whole list at once makes a second call harmless, such as the destructor's
        // after an explicit one: it finds nothing to cancel.
        running.swap(exchanges_);
    }
    // Done outside the lock, because each cancel calls into the transport and the player.
    for (auto& exchange : running) exchange->cancel();
}

/*
 * Runs HTTP tasks over the transport and tracks those in flight. SessionManager::request joins the
 * path to the base URL, has the request serializer build the request, then creates and resumes a
 * DataTask. The transport's callback feeds reachability, sends the reply through the response
 * serializer off the network thread, and ends in DataTask::complete, where started and cancelled
 * tasks alike finish once. Cancellation and completion race on the atomic state_, and complete
 * settles who won. The session holds started tasks strongly until they finish, while tasks hold
 * the session weakly, so there is no ownership cycle.
 */
#include "net/Session.h"

#include <curl/curl.h>

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "net/Reachability.h"
#include "net/Serializers.h"
#include "net/SessionTesting.h"
#include "net/Transport.h"

namespace net {

namespace {

// One counter for all sessions, so identifiers do not repeat between them.
std::atomic<std::uint64_t> nextTaskIdentifier{1};

std::mutex gHandOffObserverMutex;
std::function<void()> gHandOffObserver;

void noteHandedToCompletionQueue() {
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(gHandOffObserverMutex);
        // Copied under the lock and called outside it, so an observer may replace itself without
        // deadlock.
        observer = gHandOffObserver;
    }
    if (observer) observer();
}

fnd::ErrorPtr cancelledError(const std::string& url) {
    return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled,
                            fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "cancelled"},
                                            {fnd::kURLErrorFailingURLStringKey, url}});
}

// Whether a transport error says the server could not be reached at all.
bool isUnreachableError(const fnd::ErrorPtr& error) {
    if (!error || error->domain() != fnd::kURLErrorDomain) return false;
    switch (error->code()) {
        case fnd::URLError::CannotFindHost:
        case fnd::URLError::CannotConnectToHost:
        case fnd::URLError::NotConnectedToInternet:
            return true;
        // Timeouts and lost connections land here: alone they do not show the host to be out of
        // reach. The transfer callback weighs them together with the routing table.
        default:
            return false;
    }
}

fnd::ErrorPtr notConnectedError(const std::string& url) {
    return fnd::Error::make(
        fnd::kURLErrorDomain, fnd::URLError::NotConnectedToInternet,
        fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "The Internet connection appears to be offline."},
                        {fnd::kURLErrorFailingURLStringKey, url}});
}

// Whether the routing table has no way to the request's host: such a request fails with -1009, the
// code every screen reads as "no connection", instead of whatever the resolver or connect reports.
bool hasNoRoute(const std::string& url) {
    auto parsed = fnd::URL::parse(url);
    auto host = parsed ? parsed->host() : std::nullopt;
    // A URL without a host counts as having a route, which leaves the error to the transport.
    return host && !host->empty() && ReachabilityManager::shared().hasNoRouteToHost(*host);
}

}  // namespace

// MARK: DataTask

DataTask::DataTask(std::shared_ptr<SessionManager> session, Request request, Completion completion,
                   std::shared_ptr<fnd::DispatchQueue> completionQueue)
    : session_(session),
      request_(std::move(request)),
      completion_(std::move(completion)),
      completionQueue_(std::move(completionQueue)),
      identifier_(nextTaskIdentifier++) {}

// Queues the final step, so a completion does not run inside resume or cancel when they call this.
// The observer hears of hand-offs to a completion queue, not of those to the main queue, and the
// step may already have run by then.
void DataTask::deliver(std::function<void()> step) {
    if (!completionQueue_) {
        fnd::dispatchMain(std::move(step));
        return;
    }
    completionQueue_->async(std::move(step));
    noteHandedToCompletionQueue();
}

// Empty until complete has stored the outcome, and afterwards too if no reply came. The lock is
// needed because complete may run on another thread.
std::shared_ptr<const fnd::HTTPResponse> DataTask::response() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return response_;
}

fnd::ErrorPtr DataTask::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

namespace {
// Tasks of all sessions that were resumed and whose completion has not yet returned.
std::atomic<long> gUnreportedTasks{0};
}  // namespace

std::size_t DataTask::unreportedCount() {
    return static_cast<std::size_t>(std::max(0L, gUnreportedTasks.load()));
}

void DataTask::resume() {
    State expected = State::Suspended;
    // One caller gets past this: a second resume, or one after cancel, finds another state and
    // does nothing.
    if (!state_.compare_exchange_strong(expected, State::Running)) return;
    // Counted before any path can deliver, so the decrement in complete cannot come first.
    counted_ = true;
    ++gUnreportedTasks;
    auto session = session_.lock();
    // A task refused here is not entered in the session's list; taskFinished then finds nothing to
    // remove.
    if (!session || session->isInvalidated()) {
        auto self = shared_from_this();
        deliver([self] { self->complete(nullptr, {}, cancelledError(self->request_.url)); });
        return;
    }
    // Listed before the transfer starts, because the callback may finish on another thread before
    // start returns. Listed afterwards, such a task would stay in running_ for good.
    session->taskStarted(shared_from_this());
    if (hasNoRoute(request_.url)) {
        auto self = shared_from_this();
        deliver([self] { self->complete(nullptr, {}, notConnectedError(self->request_.url)); });
        return;
    }
    std::weak_ptr<SessionManager> weakSession = session;
    // Taken at the start, so replacing the session's serializer later does not change how this
    // reply is parsed.
    auto serializer = session->responseSerializer();
    auto self = shared_from_this();
    transferId_ = Transport::shared().start(request_, [self, serializer, weakSession](TransferResult result) {
        auto& reachability = ReachabilityManager::shared();
        // A reply of whatever status proves the server was reached, even a 500. Errors outside
        // isUnreachableError prove neither and report nothing.
        if (result.response)
            reachability.noteTransportOutcome(true);
        else if (isUnreachableError(result.error))
            reachability.noteTransportOutcome(false);

        // An error leaves the body unparsed, even if a response came with it.
        if (result.error || !result.response) {
            // A route that went while the transfer ran: reported as no connection as well.
            if (result.error && result.error->domain() == fnd::kURLErrorDomain &&
                (isUnreachableError(result.error) || result.error->code() == fnd::URLError::TimedOut ||
                 result.error->code() == fnd::URLError::NetworkConnectionLost) &&
                hasNoRoute(self->request_.url))
                result.error = notConnectedError(self->request_.url);
            self->deliver([self, result] { self->complete(result.response, {}, result.error); });
            return;
        }
        // Captures the serializer and not the task, so it can be copied into either queue's block.
        // With no serializer the body is returned as a string.
        auto parse = [serializer](const TransferResult& result) {
            ResponseObject parsed;
            if (serializer) {
                parsed = serializer->responseObject(*result.response, result.body);
            } else {
                parsed.object = fnd::Value(result.body);
            }
            return parsed;
        };
        // With a completion queue, parsed there and completed in the same task: one hand-off.
        if (self->completionQueue_) {
            self->completionQueue_->async([self, parse, result = std::move(result)] {
                ResponseObject parsed = parse(result);
                self->complete(result.response, std::move(parsed.object), std::move(parsed.error));
            });
            noteHandedToCompletionQueue();
            return;
        }
        // Parse off the network thread and off the main thread.
        fnd::globalQueue().async([self, parse, result = std::move(result)] {
            // parse runs while this capture is being built, still on the global queue; the main
            // thread receives the finished object.
            fnd::dispatchMain([self, response = result.response, parsed = parse(result)] {
                self->complete(response, parsed.object, parsed.error);
            });
        });
    });
}

void DataTask::cancel() {
    // One atomic step: a task that completes meanwhile stays completed.
    State current = state_.load();
    // A failed exchange reloads current, so each round checks the newest state again. After the
    // loop, current holds the state before the cancel, which decides who must finish the task.
    do {
        if (current == State::Completed || current == State::Canceling) return;
    } while (!state_.compare_exchange_weak(current, State::Canceling));
    // Wakes threads waiting on state_ for a change.
    state_.notify_all();
    // A suspended task has no transfer to end it, so its completion is queued here. It was not
    // counted by resume, and complete will not decrement for it.
    if (current == State::Suspended) {
        auto self = shared_from_this();
        deliver([self] { self->complete(nullptr, {}, cancelledError(self->request_.url)); });
        return;
    }
    // For a running task, the step already queued or the transport's callback goes on to complete,
    // which finds Canceling and reports the cancellation.
    Transport::shared().cancel(transferId_.load());
}

void DataTask::complete(std::shared_ptr<const fnd::HTTPResponse> response, fnd::Value object,
                        fnd::ErrorPtr error) {
    // Several paths can arrive here, such as a cancel and a late reply; the first wins and the
    // rest are dropped.
    if (completed_.exchange(true)) return;
    // Completed in the same step that reads whether a cancel came first.
    const State before = state_.exchange(State::Completed);
    state_.notify_all();
    // A task cancelled after its reply arrived still reports the cancellation.
    if (before == State::Canceling && !(error && error->code() == fnd::URLError::Cancelled)) {
        error = cancelledError(request_.url);
        object = {};
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        response_ = response;
        error_ = error;
    }
    // Off the list before the completion runs, so a completion asking for the running tasks does
    // not find its own. The list may hold one of the last references; the self captured by the
    // calling block keeps this task alive.
    if (auto session = session_.lock()) session->taskFinished(this);
    // Runs with mutex_ released, so the completion may call response() and error(), which already
    // hold the outcome.
    std::move(completion_).run(std::move(response), std::move(object), std::move(error));
    // Lowered after the completion has returned, so a count of zero means that the callbacks of
    // resumed tasks are through.
    if (counted_.exchange(false)) --gUnreportedTasks;
}

namespace testing {

// An empty function switches the observer off.
void setHandedToCompletionQueueObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(gHandOffObserverMutex);
    gHandOffObserver = std::move(observer);
}

}  // namespace testing

// MARK: SessionManager

std::shared_ptr<SessionManager> SessionManager::create(std::optional<std::string> baseURL) {
    return std::shared_ptr<SessionManager>(new SessionManager(std::move(baseURL)));
}

std::shared_ptr<SessionManager> SessionManager::sharedSession() {
    static std::shared_ptr<SessionManager> shared = create();
    return shared;
}

SessionManager::SessionManager(std::optional<std::string> baseURL)
    : requestSerializer_(RequestSerializer::serializer()),
      responseSerializer_(ResponseSerializer::serializer()) {
    // An empty base string is treated like none, and paths are then used as they are.
    if (baseURL && !baseURL->empty()) {
        // A base URL whose path is not empty gets a trailing "/", so relative paths land under it.
        CURLU* u = curl_url();
        char* path = nullptr;
        if (curl_url_set(u, CURLUPART_URL, baseURL->c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK && path) {
            std::string p = path;
            // A relative reference replaces everything after the last slash. With "/v1" as the
            // base path, "items" would become "/items"; with "/v1/" it becomes "/v1/items".
            if (!p.empty() && p != "/" && p.back() != '/') {
                p += "/";
                curl_url_set(u, CURLUPART_PATH, p.c_str(), 0);
            }
            char* full = nullptr;
            if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) baseURL_ = std::string(full);
            curl_free(full);
        } else {
            // A base curl cannot parse is kept as given; joining then fails in URLStringForPath,
            // which returns the path unchanged.
            baseURL_ = baseURL;
        }
        curl_free(path);
        curl_url_cleanup(u);
    }
}

SessionManager::~SessionManager() = default;

std::string SessionManager::URLStringForPath(const std::string& path) const {
    if (!baseURL_) return path;
    CURLU* u = curl_url();
    std::string result = path;
    // Setting a URL on a handle that already holds one resolves it against the first: "items"
    // lands under the base path, "/items" replaces that path, and an absolute URL replaces the
    // base altogether. The flag admits schemes curl does not support itself.
    if (curl_url_set(u, CURLUPART_URL, baseURL_->c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, path.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* full = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) result = full;
        curl_free(full);
    }
    curl_url_cleanup(u);
    return result;
}

std::shared_ptr<DataTask> SessionManager::dataTask(const Request& request, DataTask::Completion completion,
                                                   std::shared_ptr<fnd::DispatchQueue> completionQueue) {
    // The task is returned suspended; nothing is sent until resume. shared_from_this requires the
    // session to be owned by a shared_ptr.
    return std::shared_ptr<DataTask>(
        new DataTask(shared_from_this(), request, std::move(completion), std::move(completionQueue)));
}

std::shared_ptr<DataTask> SessionManager::request(const std::string& method, const std::string& path,
                                                  const fnd::Dictionary& parameters,
                                                  DataTask::Completion completion) {
    auto built = requestSerializer_->requestWithMethod(method, URLStringForPath(path), parameters);
    if (!built) {
        Request placeholder;
        placeholder.method = method;
        placeholder.url = path;
        auto task = dataTask(placeholder, {});
        // Marked Completed so that resume and cancel on the returned task do nothing.
        task->state_ = DataTask::State::Completed;
        // The task never starts: its completion is handed the build error on the main queue.
        auto pending = std::make_shared<DataTask::Completion>(std::move(completion));
        // The completion sits behind a shared pointer because the block's own captures are const,
        // while run is called on an rvalue.
        fnd::dispatchMain([pending, error = built.error()] {
            fnd::Value nothing;
            std::move(*pending).run(nullptr, std::move(nothing), error);
        });
        return task;
    }
    auto task = dataTask(built.value(), std::move(completion));
    task->resume();
    return task;
}

void SessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
    // Set before the cancelling, so a task resumed meanwhile can see it and finish as cancelled.
    // Without cancelPendingTasks, tasks in flight run on and those resumed later are refused.
    invalidated_ = true;
    if (!cancelPendingTasks) return;
    // Iterates over a copy with the mutex released, since cancelled tasks come back through
    // taskFinished, which locks it and edits the list.
    for (auto& task : runningTasks()) task->cancel();
}

void SessionManager::getTasks(std::function<void(TaskList, TaskList, TaskList)> callback) {
    // The snapshot is taken now, not when the callback runs on the global queue; tasks may have
    // finished in between. The other two lists are passed empty.
    auto tasks = runningTasks();
    fnd::globalQueue().async([tasks = std::move(tasks), callback = std::move(callback)] {
        if (callback) callback(tasks, {}, {});
    });
}

SessionManager::TaskList SessionManager::runningTasks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

ReachabilityManager& SessionManager::reachabilityManager() const {
    return ReachabilityManager::shared();
}

void SessionManager::setSessionDidReceiveAuthenticationChallengeBlock(ChallengeHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    challengeHandler_ = std::move(handler);
}

void SessionManager::taskStarted(const std::shared_ptr<DataTask>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // This strong reference keeps a started task alive even when its caller drops it.
    running_.push_back(task);
}

void SessionManager::taskFinished(const DataTask* task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Matches by address and tolerates a task that is not listed, such as one cancelled before it
    // was resumed.
    running_.erase(
        std::remove_if(running_.begin(), running_.end(), [task](const auto& t) { return t.get() == task; }),
        running_.end());
}

}  // namespace net

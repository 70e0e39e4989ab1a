#pragma once
// A session manager bound to a base URL: builds requests with its request serializer, runs them as data
// tasks on the shared transport, parses replies off the main thread with its response serializer and
// calls completions on the main queue, or on a completion queue given to the task.
//
//   auto session = net::SessionManager::create("https://host/tsoffice/client/ios");
//   auto request = session->requestSerializer()->requestWithMethod("GET",
//   session->URLStringForPath("browse"),
//                                                                  params);
//   auto task = session->dataTask(*request, [](auto response, fnd::Value reply, fnd::ErrorPtr error) { ...
//   }); task->resume();

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/OnceCallback.h"
#include "foundation/Value.h"
#include "net/Request.h"

namespace fnd {
class DispatchQueue;
}

namespace net {

class RequestSerializer;
class ResponseSerializer;
class ReachabilityManager;
class SessionManager;

class DataTask : public std::enable_shared_from_this<DataTask> {
  public:
    enum class State { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };
    // Runs once; a task dropped before it completes reports the lost reply (OnceCallback.h).
    using Completion = fnd::OnceCallback<std::shared_ptr<const fnd::HTTPResponse>,
                                         fnd::Value /*responseObject*/, fnd::ErrorPtr>;

    void resume();
    // Completes once with −999, unless it has completed already.
    void cancel();

    State state() const { return state_.load(); }
    // Blocks the calling thread until the task is no longer running (cancelled or completed): for a
    // background worker that must not go on before then. Never on the thread that completes it (the
    // main thread, or the task's completion queue).
    void waitWhileRunning() const { state_.wait(State::Running); }
    const Request& originalRequest() const { return request_; }
    std::shared_ptr<const fnd::HTTPResponse> response() const;
    [[nodiscard]] fnd::ErrorPtr error() const;
    std::uint64_t taskIdentifier() const { return identifier_; }

    // Tasks of every session that were resumed and have not yet reported (their completion has not
    // run): what a test waits for, instead of a fixed time, before it checks that a reply changed nothing.
    static std::size_t unreportedCount();

  private:
    friend class SessionManager;
    DataTask(std::shared_ptr<SessionManager> session, Request request, Completion completion,
             std::shared_ptr<fnd::DispatchQueue> completionQueue);
    // Runs the step where the completion runs: the completion queue, else the main queue.
    void deliver(std::function<void()> step);
    void complete(std::shared_ptr<const fnd::HTTPResponse> response, fnd::Value object, fnd::ErrorPtr error);

    std::weak_ptr<SessionManager> session_;
    Request request_;
    Completion completion_;
    std::shared_ptr<fnd::DispatchQueue> completionQueue_;  // nothing: the main queue
    std::atomic<State> state_{State::Suspended};
    std::uint64_t identifier_;
    std::atomic<std::uint64_t> transferId_{0};  // cancel() may read it from another thread
    std::atomic<bool> completed_{false};        // on the thread that completes it
    std::atomic<bool> counted_{false};          // in unreportedCount()
    mutable std::mutex mutex_;
    std::shared_ptr<const fnd::HTTPResponse> response_;
    fnd::ErrorPtr error_;
};

// What a server-trust or credential challenge would ask; the hook may answer, but TLS verification is
// never weakened by its answer.
struct AuthenticationChallenge {
    std::string host;
    int port = 0;
    std::string authenticationMethod;  // "NSURLAuthenticationMethodServerTrust", ...
};
enum class ChallengeDisposition {
    UseCredential,
    PerformDefaultHandling,
    CancelAuthenticationChallenge,
    RejectProtectionSpace
};

class SessionManager : public std::enable_shared_from_this<SessionManager> {
  public:
    using TaskList = std::vector<std::shared_ptr<DataTask>>;

    // A base URL whose path is not empty and lacks a trailing "/" gets one.
    static std::shared_ptr<SessionManager> create(std::optional<std::string> baseURL = std::nullopt);
    // The plain process-wide session used for image downloads.
    static std::shared_ptr<SessionManager> sharedSession();
    virtual ~SessionManager();

    const std::optional<std::string>& baseURL() const { return baseURL_; }
    // Resolves a path against the base URL: relative paths land under it, "/..." replaces its path,
    // a full URL stays as it is.
    std::string URLStringForPath(const std::string& path) const;

    std::shared_ptr<RequestSerializer> requestSerializer() const { return requestSerializer_; }
    void setRequestSerializer(std::shared_ptr<RequestSerializer> s) { requestSerializer_ = std::move(s); }
    std::shared_ptr<ResponseSerializer> responseSerializer() const { return responseSerializer_; }
    void setResponseSerializer(std::shared_ptr<ResponseSerializer> s) { responseSerializer_ = std::move(s); }

    // Creates a suspended task; resume() starts it. Its completion runs once, on the main queue; with a
    // completion queue, the reply is parsed and the completion runs there instead (every outcome:
    // reply, error, cancellation), in one task after the transfer, so a caller that goes on working
    // off the main thread saves the trip through it. The queue should be serial.
    std::shared_ptr<DataTask> dataTask(const Request& request, DataTask::Completion completion,
                                       std::shared_ptr<fnd::DispatchQueue> completionQueue = nullptr);

    // Convenience: builds the request with the request serializer and starts it.
    std::shared_ptr<DataTask> request(const std::string& method, const std::string& path,
                                      const fnd::Dictionary& parameters, DataTask::Completion completion);

    // Cancels every running task (each completes with −999); later tasks fail at once with −999.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);
    bool isInvalidated() const { return invalidated_.load(); }
    // Calls back on a background queue with the running data, upload and download tasks (this session
    // runs data tasks only, so the last two are empty).
    void getTasks(
        std::function<void(TaskList dataTasks, TaskList uploadTasks, TaskList downloadTasks)> callback);
    TaskList runningTasks() const;

    ReachabilityManager& reachabilityManager() const;

    using ChallengeHandler = std::function<ChallengeDisposition(const AuthenticationChallenge&)>;
    void setSessionDidReceiveAuthenticationChallengeBlock(ChallengeHandler handler);

  protected:
    explicit SessionManager(std::optional<std::string> baseURL);

  private:
    friend class DataTask;
    void taskStarted(const std::shared_ptr<DataTask>& task);
    void taskFinished(const DataTask* task);

    std::optional<std::string> baseURL_;
    std::shared_ptr<RequestSerializer> requestSerializer_;
    std::shared_ptr<ResponseSerializer> responseSerializer_;
    std::atomic<bool> invalidated_{false};
    mutable std::mutex mutex_;
    TaskList running_;
    ChallengeHandler challengeHandler_;
};

}  // namespace net

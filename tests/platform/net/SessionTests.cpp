// The session manager against the local back end, over real TLS with its test CA.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Backend.h"
#include "BackendTestServer.h"
#include "TestSupport.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "net/HTTPRequestOperation.h"
#include "net/Reachability.h"
#include "net/Serializers.h"
#include "net/Session.h"
#include "net/Transport.h"
#include "platform/net/DataTaskOutcome.h"
#include "platform/net/LoopbackListener.h"
#include "xml/Document.h"

namespace {

using vantor::backend::FaultMode;

// A port on loopback that nothing listens on.
int closedPort() {
    // Port 0 goes in and the number of the bound port comes back through the reference. The
    // listener is closed in the same statement, so a later connect to that port finds no one
    // accepting.
    int port = 0;
    ::close(nettest::listenOnLoopback(1, port));
    return port;
}

using nettest::Outcome;

// A serial queue that numbers the tasks it runs, so a test can tell in which of them a step ran.
class NumberingQueue final : public fnd::DispatchQueue {
  public:
    // The number of the task running on this thread; 0 outside the queue's tasks.
    static int currentTask() { return current_; }
    // The number is taken when a task is queued, on the caller's thread, and the counter is atomic
    // because callers may be on different threads. Counting up before use makes the first task 1,
    // which leaves 0 free to mean "outside the queue".
    void async(fnd::Task task) override {
        inner_.async([task = std::move(task), number = ++count_] {
            // Set just around the task and put back to 0, so code that runs on the same thread
            // between tasks does not read a stale number. The lambda captures no `this`: it needs
            // only its own number and the static variable.
            current_ = number;
            task();
            current_ = 0;
        });
    }
    const std::string& label() const override { return inner_.label(); }

  private:
    // Thread-local and static, so code deep inside a task, such as a serializer, can read its
    // number without a pointer to the queue. Each queue counts for itself, so two queues can give
    // out the same number.
    static inline thread_local int current_ = 0;
    fnd::SerialQueue inner_{"test.completion"};
    std::atomic<int> count_{0};
};

// Notes the queue task it parses in.
class NotingSerializer final : public net::XMLDocumentResponseSerializer {
  public:
    net::ResponseObject responseObject(const fnd::HTTPResponse& response,
                                       const std::string& data) const override {
        // Noted before the base class parses, on whichever thread the session calls from. The
        // override is const, which is why the field it writes is mutable.
        parsedInTask = NumberingQueue::currentTask();
        return net::XMLDocumentResponseSerializer::responseObject(response, data);
    }
    // -1 means nothing was parsed, 0 means parsing ran outside a numbered task, and a positive
    // value is the task's number.
    mutable std::atomic<int> parsedInTask{-1};
};

// Where a completion ran: whether on the main thread, and in which queue task.
struct Delivery {
    // Both defaults are values the tests reject (on the main thread, task 0), so a delivery that
    // was not filled in cannot pass for a good one.
    bool onMain = true;
    int task = 0;
};

// A completion for a task with a completion queue: notes where it ran, then hands the arguments to
// the outcome on the main thread, where the test reads them.
net::DataTask::Completion queuedCompletion(const Outcome& outcome,
                                           const std::shared_ptr<Delivery>& delivery) {
    // Captures the outcome's record and the shared delivery by value, not the `outcome` reference,
    // since the completion runs later and on another thread.
    return [record = outcome.record, delivery](auto response, fnd::Value object, fnd::ErrorPtr error) {
        // The init captures for `onMain` and `task` are evaluated here, on the thread that
        // completes. Read inside the lambda's body they would describe the main thread instead.
        fnd::dispatchMain([record, delivery, response, object = std::move(object), error,
                           onMain = fnd::isMainThread(), task = NumberingQueue::currentTask()] {
            delivery->onMain = onMain;
            delivery->task = task;
            // The count and the results change within one main-thread task. A test that polls
            // `calls` from the main loop therefore sees either nothing or the whole result, and
            // needs no lock.
            ++record->calls;
            record->response = response;
            record->object = object;
            record->error = error;
        });
    };
}

// Runs one back end for the whole suite and makes a new signed-in session for each test. The
// server's state outlives a test, so SetUp resets it; the session does not, so a test may
// invalidate it or swap its serializers freely.
class SessionTest : public vtest::Fixture {
  protected:
    SessionTest() : Fixture(vtest::Queues::Threaded) {}

    static void SetUpTestSuite() { server_ = vtest::startBackend("net", stateDir_); }
    static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

    void SetUp() override {
        Fixture::SetUp();
        ::setenv("VANTOR_CA_FILE", server_->caFile().c_str(), 1);
        // An earlier test may have left a fault, a delay or recorded requests on the shared
        // server, even by ending early on a failed assertion. Resetting here rather than at the
        // end of each test covers that case too.
        server_->setFaultMode(FaultMode::None);
        server_->setReplyDelay(std::chrono::milliseconds(0));
        server_->clearRequests();
        session_ = sessionFor(*server_, &token_);
    }

    // A session signed in to `server` as a device, as the client makes it.
    static std::shared_ptr<net::SessionManager> sessionFor(vantor::backend::Server& server,
                                                           std::string* token) {
        // The base carries a path of its own, so relative names such as "browse" end up below
        // /tsoffice/client/ios.
        auto session = net::SessionManager::create(server.baseURL() + "/tsoffice/client/ios");
        session->setResponseSerializer(net::XMLDocumentResponseSerializer::serializer());
        // By default a POST carries its parameters in the body, as the BodiesAndQueries test
        // shows. Listing all four methods here moves the parameters of each into the query.
        session->requestSerializer()->setHTTPMethodsEncodingParametersInURI({"GET", "PUT", "POST", "DELETE"});
        *token = server.signInDevice("demo@example.com", "DEVICE-1");
        // These headers are set once on the serializer and go out with each request it builds. The
        // token has to be obtained from the same server first, or the header would carry an empty
        // or foreign one.
        session->requestSerializer()->setValue("DEVICE-1", "X-Tessaro-DeviceId");
        session->requestSerializer()->setValue(*token, "X-Tessaro-DeviceToken");
        session->requestSerializer()->setValue("1.0.1", "X-Client-Version");
        session->requestSerializer()->setValue("iOS", "X-Client-Name");
        return session;
    }

    void TearDown() override {
        // Some tests have already invalidated this session, so a second invalidation must do no
        // harm.
        session_->invalidateSessionCancelingTasks(true);
        // The cancelled tasks report before the next test starts.
        EXPECT_TRUE(loop().runUntil([this] { return session_->runningTasks().empty(); }));
        ::unsetenv("VANTOR_CA_FILE");
        Fixture::TearDown();
    }

    // Turns the main loop until the first completion has been recorded, and gives false if the
    // time runs out. It stops at the first one, so a test that cares about "exactly once" has to
    // keep the loop running and check `calls` afterwards.
    bool wait(const Outcome& outcome, double seconds = 10) {
        return loop().runUntil([&] { return outcome.calls > 0; }, seconds);
    }

    // Static because the suite-level set-up and tear-down are static functions. The pointer is
    // handed back to stopBackend together with the state directory it was started with.
    static inline vantor::backend::Server* server_ = nullptr;
    static inline std::filesystem::path stateDir_;
    std::shared_ptr<net::SessionManager> session_;
    std::string token_;
};

// Sends the same parameters with each of the four methods, one request at a time, and checks what
// the server received rather than what the client built.
TEST_F(SessionTest, EveryMethodCarriesItsParametersInTheQueryAndTheHeaders) {
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
        Outcome outcome;
        // The value "a b&c" holds a space and an ampersand. If the ampersand went out unescaped,
        // the server would read q as "a b" and see a separate parameter "c".
        session_->request(method, "browse", {{"offset", 0}, {"language", "en"}, {"q", "a b&c"}},
                          outcome.completion());
        ASSERT_TRUE(wait(outcome)) << method;
        // The request is read back only after its reply has arrived, so the latest one recorded is
        // the one just sent.
        auto seen = server_->lastRequest();
        ASSERT_TRUE(seen) << method;
        EXPECT_EQ(seen->method, method);
        EXPECT_EQ(seen->path, "/tsoffice/client/ios/browse");
        EXPECT_EQ(seen->param("offset"), "0");
        EXPECT_EQ(seen->param("q"), "a b&c");
        // Matters most for POST and PUT, which would have a body here if the session had not moved
        // their parameters into the URL.
        EXPECT_EQ(seen->body, "") << method;
        EXPECT_EQ(seen->header("X-Tessaro-DeviceId"), "DEVICE-1");
        // The header was set as "X-Client-Name" and is looked up in lower case, since HTTP header
        // names do not depend on case.
        EXPECT_EQ(seen->header("x-client-name"), "iOS");
    }
}

TEST_F(SessionTest, AnXMLReplyGivesADocumentOnTheMainThread) {
    Outcome outcome;
    bool onMain = false;
    session_->request("GET", "browse", {{"language", "en"}, {"offset", 0}, {"maxResults", 30}},
                      [&](auto response, fnd::Value object, fnd::ErrorPtr error) {
                          // Noted before the outcome counts the call, so the flag is settled by
                          // the time wait() returns.
                          onMain = fnd::isMainThread();
                          outcome.completion()(response, object, error);
                      });
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(onMain);
    // The streamed message is evaluated only when the assertion fails, that is when there is an
    // error, so the dereference does not touch a null pointer on success.
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    auto document = outcome.object.object<xml::Document>();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootElement().name(), "rss");
}

// A refused status is reported twice over: as an error that carries the HTTP response, and as an
// object parsed from the error body. A caller can thus read the server's own explanation of a 403.
TEST_F(SessionTest, RefusedStatusCarriesTheResponseAndTheParsedDocument) {
    server_->setFaultMode(FaultMode::GeoBlock);
    Outcome forbidden;
    session_->request("GET", "browse", {{"language", "en"}}, forbidden.completion());
    ASSERT_TRUE(wait(forbidden));
    ASSERT_TRUE(forbidden.error);
    // The error code says only that the reply was refused. The actual status, 403 here and 401
    // below, has to be read from the response attached to the error.
    EXPECT_EQ(forbidden.error->code(), fnd::URLError::BadServerResponse);
    ASSERT_TRUE(forbidden.error->response());
    EXPECT_EQ(forbidden.error->response()->statusCode, 403);
    auto document = forbidden.object.object<xml::Document>();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootElement().name(), "result");

    // The geo-block is lifted first, so that the next refusal comes from the one-shot 401 alone.
    server_->setFaultMode(FaultMode::None);
    server_->failNextRequestWithUnauthorized();
    Outcome unauthorized;
    session_->request("GET", "browse", {{"language", "en"}}, unauthorized.completion());
    ASSERT_TRUE(wait(unauthorized));
    ASSERT_TRUE(unauthorized.error && unauthorized.error->response());
    EXPECT_EQ(unauthorized.error->response()->statusCode, 401);
}

// Replies the serializer cannot use give no object: an HTML reply is refused with an error, a
// malformed XML one is no error.
TEST_F(SessionTest, UnusableRepliesGiveNoObject) {
    struct Case {
        const char* name;
        FaultMode mode;
        // For malformed XML the caller gets neither an error nor an object, so code that checks
        // only the error would miss it.
        std::optional<int> code;  // nothing: no error
    };
    const Case cases[] = {
        {"HTML content type", FaultMode::HtmlContentType, fnd::URLError::CannotDecodeContentData},
        {"malformed XML", FaultMode::MalformedXml, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setFaultMode(c.mode);
        Outcome outcome;
        session_->request("GET", "browse", {{"language", "en"}}, outcome.completion());
        ASSERT_TRUE(wait(outcome));
        // Compares presence with presence, so one line covers both rows. It is an assertion that
        // ends the test because the next check dereferences the error.
        ASSERT_EQ(static_cast<bool>(outcome.error), c.code.has_value());
        if (c.code) {
            EXPECT_EQ(outcome.error->code(), *c.code);
        }
        EXPECT_TRUE(outcome.object.isAbsent());
    }
}

TEST_F(SessionTest, CancelCompletesOnceWithCancelled) {
    // The reply takes 3 seconds and the wait below allows 2, so a completion seen in time must
    // come from the cancel.
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    Outcome outcome;
    auto task = session_->request("GET", "browse", {{"language", "en"}}, outcome.completion());
    task->cancel();
    // The second cancel hits a task that is already being cancelled and must not produce a second
    // completion.
    task->cancel();
    ASSERT_TRUE(wait(outcome, 2));
    // Once no task runs and nothing is queued, a second completion can no longer come.
    ASSERT_TRUE(loop().runUntil([&] { return session_->runningTasks().empty(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), fnd::URLError::Cancelled);
    // There is no separate end state to look for after a cancel: the task counts as completed, and
    // only the error tells the two apart.
    EXPECT_EQ(task->state(), net::DataTask::State::Completed);
}

// A cancel from another thread races the completion on the main thread: whichever comes first, a
// completed task stays completed and the completion runs once.
TEST_F(SessionTest, CancelRacingTheCompletionNeverUndoesIt) {
    constexpr int kTasks = 40;
    std::vector<std::shared_ptr<net::DataTask>> tasks;
    // Sized up front, so the elements stay in place while requests and the loop below refer to
    // them.
    std::vector<Outcome> outcomes(kTasks);
    for (auto& outcome : outcomes)
        tasks.push_back(session_->request("GET", "browse", {{"language", "en"}}, outcome.completion()));
    std::atomic<bool> done{false};
    // Cancels all the tasks over and over until told to stop, so that cancels land before, during
    // and after completions. The task list is complete before this thread starts and is not
    // changed afterwards, so both threads can read it without a lock.
    std::thread canceller([&] {
        while (!done)
            for (auto& task : tasks) task->cancel();
    });
    // The result is kept and asserted only after the join. An assertion here would return from the
    // test with the thread still joinable, and its destructor would end the whole process.
    bool finished = loop().runUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.calls > 0; });
    });
    done = true;
    canceller.join();
    ASSERT_TRUE(finished);
    for (int i = 0; i < kTasks; ++i) {
        // The error is left unchecked because either side may win a given race. Only the final
        // state and the single completion are certain.
        EXPECT_EQ(tasks[i]->state(), net::DataTask::State::Completed) << "task " << i;
        EXPECT_EQ(outcomes[i].calls, 1) << "task " << i;
    }
}

// With a completion queue the reply is parsed in the task that completes, on that queue: one hand-off
// from the network thread, none through the main thread.
TEST_F(SessionTest, ACompletionQueueParsesAndCompletesInOneOfItsTasks) {
    auto serializer = std::make_shared<NotingSerializer>();
    // Replaces the serializer from SetUp. The new one still parses XML, so the result can be
    // checked like that of an ordinary request.
    session_->setResponseSerializer(serializer);
    auto queue = std::make_shared<NumberingQueue>();
    auto request = session_->requestSerializer()->requestWithMethod(
        "GET", session_->URLStringForPath("browse"), {{"language", "en"}});
    ASSERT_TRUE(request);
    Outcome outcome;
    auto delivery = std::make_shared<Delivery>();
    // A data task is created suspended, and nothing is sent until resume(). The request()
    // shorthand offers no completion queue here, so the request is built by hand.
    session_->dataTask(*request, queuedCompletion(outcome, delivery), queue)->resume();
    ASSERT_TRUE(wait(outcome));
    EXPECT_FALSE(delivery->onMain);
    // Checked before the comparison below, because two zeros would also be equal if both steps had
    // run outside the queue.
    EXPECT_NE(delivery->task, 0);
    EXPECT_EQ(serializer->parsedInTask.load(), delivery->task);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    auto document = outcome.object.object<xml::Document>();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootElement().name(), "rss");
}

// Failures complete on the completion queue too, with what the main-queue completion would get.
TEST_F(SessionTest, AQueuedTaskReportsFailuresOnItsQueue) {
    struct Case {
        const char* name;
        FaultMode mode;
        // When set, the case goes to a port nobody listens on instead of the shared server, and
        // the fault mode has no effect.
        bool closedHost;
        int code;
        bool document;  // the refused reply's parsed error document
    };
    const Case cases[] = {
        {"refused status", FaultMode::GeoBlock, false, fnd::URLError::BadServerResponse, true},
        {"refused content type", FaultMode::HtmlContentType, false, fnd::URLError::CannotDecodeContentData,
         false},
        {"nothing listening", FaultMode::None, true, fnd::URLError::CannotConnectToHost, false},
    };
    auto& reachability = net::ReachabilityManager::shared();
    // The table has a route to loopback, so the request to the closed port is really attempted and
    // fails as "cannot connect". Without such a route it would be turned away earlier as "not
    // connected".
    reachability.setRouteTableForTesting(net::RouteTable::fromText("default, 127.0.0.0/8 local"));
    auto queue = std::make_shared<NumberingQueue>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setFaultMode(c.mode);
        // The stand-alone session has neither the device headers nor the XML serializer. That
        // makes no difference, as no reply ever reaches it.
        auto session =
            c.closedHost
                ? net::SessionManager::create("https://127.0.0.1:" + std::to_string(closedPort()) + "/x")
                : session_;
        auto request = session->requestSerializer()->requestWithMethod(
            "GET", session->URLStringForPath("browse"), {{"language", "en"}});
        ASSERT_TRUE(request);
        Outcome outcome;
        auto delivery = std::make_shared<Delivery>();
        session->dataTask(*request, queuedCompletion(outcome, delivery), queue)->resume();
        ASSERT_TRUE(wait(outcome));
        EXPECT_FALSE(delivery->onMain);
        EXPECT_NE(delivery->task, 0);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), c.code);
        // Of the three failures only the refused status brings a document: the HTML reply is not
        // parsed, and a failed connection has nothing to parse.
        EXPECT_EQ(static_cast<bool>(outcome.object.object<xml::Document>()), c.document);
    }
    // The reachability manager is shared by the whole process, so the routes and status set here
    // would otherwise leak into later tests.
    reachability.setRouteTableForTesting(std::nullopt);
    reachability.setStatusForTesting(net::ReachabilityStatus::Unknown);
}

// A queued task cancelled before it starts, while it waits for its reply, or by its session's
// invalidation completes once, on its queue, with the cancellation.
TEST_F(SessionTest, ACancelledQueuedTaskCompletesOnceOnItsQueue) {
    // Longer than the 2 seconds allowed below, so none of the three completions can be an ordinary
    // reply.
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    auto queue = std::make_shared<NumberingQueue>();
    auto request = session_->requestSerializer()->requestWithMethod(
        "GET", session_->URLStringForPath("browse"), {{"language", "en"}});
    ASSERT_TRUE(request);
    Outcome suspended, running, invalidated;
    auto suspendedWhere = std::make_shared<Delivery>();
    auto runningWhere = std::make_shared<Delivery>();
    auto invalidatedWhere = std::make_shared<Delivery>();
    // Not resumed on purpose: a cancel must complete the task even though no transfer exists that
    // could report it.
    auto neverStarted = session_->dataTask(*request, queuedCompletion(suspended, suspendedWhere), queue);
    neverStarted->cancel();
    auto started = session_->dataTask(*request, queuedCompletion(running, runningWhere), queue);
    started->resume();
    started->cancel();
    started->cancel();
    auto other = session_->dataTask(*request, queuedCompletion(invalidated, invalidatedWhere), queue);
    other->resume();
    // Has to come after all the tasks are made, because the session gives no working tasks once it
    // is invalidated. The third task gets its cancellation from here, not from a cancel() of its
    // own.
    session_->invalidateSessionCancelingTasks(true);
    ASSERT_TRUE(loop().runUntil([&] { return suspended.calls && running.calls && invalidated.calls; }, 2));
    ASSERT_TRUE(loop().runUntil([&] { return session_->runningTasks().empty(); }));
    ASSERT_TRUE(waitUntilQuiet());
    // Pairs each outcome's address with its delivery, so the loop reads the original outcomes and
    // not copies of them.
    for (auto [outcome, where] : {std::pair{&suspended, suspendedWhere}, std::pair{&running, runningWhere},
                                  std::pair{&invalidated, invalidatedWhere}}) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(where->onMain);
        EXPECT_NE(where->task, 0);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code(), fnd::URLError::Cancelled);
    }
    EXPECT_EQ(neverStarted->state(), net::DataTask::State::Completed);
    EXPECT_EQ(started->state(), net::DataTask::State::Completed);
}

TEST_F(SessionTest, InvalidateCancelsRunningTasksAndRefusesNewOnes) {
    // Keeps both requests waiting for replies while they are listed and then cancelled.
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    Outcome first, second, later;
    session_->request("GET", "browse", {{"language", "en"}}, first.completion());
    session_->request("GET", "search", {{"language", "en"}}, second.completion());
    bool listed = false;
    std::size_t listedCount = 0;
    session_->getTasks([&](auto data, auto upload, auto download) {
        // The callback may run off the main thread, so the count is stored first and the flag is
        // raised by a main-queue task. Once the loop sees the flag, the count is ready to read.
        listedCount = data.size() + upload.size() + download.size();
        fnd::dispatchMain([&] { listed = true; });
    });
    ASSERT_TRUE(loop().runUntil([&] { return listed; }, 2));
    EXPECT_EQ(listedCount, 2u);

    session_->invalidateSessionCancelingTasks(true);
    ASSERT_TRUE(loop().runUntil([&] { return first.calls && second.calls; }, 2));
    EXPECT_EQ(first.error->code(), fnd::URLError::Cancelled);
    EXPECT_EQ(second.error->code(), fnd::URLError::Cancelled);

    // A request on an invalidated session is not dropped silently: its completion still runs, with
    // the same code as a cancelled one, so callers that wait for it are not left hanging.
    session_->request("GET", "browse", {{"language", "en"}}, later.completion());
    ASSERT_TRUE(wait(later, 2));
    EXPECT_EQ(later.error->code(), fnd::URLError::Cancelled);
}

TEST_F(SessionTest, TransportFailuresMapToThePlatformCodes) {
    // A slow reply against a short timeout.
    server_->setReplyDelay(std::chrono::milliseconds(2000));
    auto request = session_->requestSerializer()->requestWithMethod(
        "GET", session_->URLStringForPath("browse"), {{"language", "en"}});
    ASSERT_TRUE(request);
    // 0.3 seconds against a reply that takes 2, so the timeout fires first. The 5-second wait
    // leaves room for a slow machine.
    request->timeoutInterval = 0.3;
    Outcome timedOut;
    session_->dataTask(*request, timedOut.completion())->resume();
    ASSERT_TRUE(wait(timedOut, 5));
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code(), fnd::URLError::TimedOut);
    server_->setReplyDelay(std::chrono::milliseconds(0));

    // Nothing listening: cannot connect. With a routing table known, a failed transfer does not
    // make the monitor guess "not reachable".
    auto& reachability = net::ReachabilityManager::shared();
    reachability.setRouteTableForTesting(net::RouteTable::fromText("default, 127.0.0.0/8 local"));
    auto closed = net::SessionManager::create("https://127.0.0.1:" + std::to_string(closedPort()) + "/x");
    Outcome refused;
    closed->request("GET", "browse", {}, refused.completion());
    ASSERT_TRUE(wait(refused));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), fnd::URLError::CannotConnectToHost);
    // One refused connection says something about that port, not about the network, so the monitor
    // keeps the answer its routing table gives.
    EXPECT_TRUE(reachability.isReachable());
    reachability.setRouteTableForTesting(std::nullopt);
    reachability.setStatusForTesting(net::ReachabilityStatus::Unknown);
}

// No route to the host in the routing table: the request fails at once with -1009, the back end
// hears nothing, and the monitor reports "not reachable" with a notice; with a route back, the same
// request goes through.
TEST_F(SessionTest, WithoutARouteToTheHostARequestFailsAsNotConnected) {
    auto& reachability = net::ReachabilityManager::shared();
    std::vector<int> notices;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        net::kReachabilityDidChangeNotification, nullptr, [&notices](const fnd::Notification& n) {
            // Stores the status as its plain number, in the order the notices arrive, for the
            // comparison at the end.
            notices.push_back(n.userInfo.get(net::kReachabilityNotificationStatusItem).intValue());
        });
    // Going back to Unknown may itself post a notice. Running the queue dry and clearing the list
    // afterwards makes the count below start from the cases alone.
    reachability.setStatusForTesting(net::ReachabilityStatus::Unknown);
    runUntilIdle();
    notices.clear();
    struct Case {
        const char* routes;
        bool goesOut;
        net::ReachabilityStatus status;
    };
    const Case cases[] = {
        {"", false, net::ReachabilityStatus::NotReachable},  // loopback down too
        {"10.0.0.0/8, 10.1.2.3 local", false, net::ReachabilityStatus::NotReachable},
        {"127.0.0.0/8 local", true, net::ReachabilityStatus::NotReachable},  // the host, no way out
        {"default", true, net::ReachabilityStatus::ReachableViaWiFi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routes);
        reachability.setRouteTableForTesting(net::RouteTable::fromText(c.routes));
        // Cleared for each row, so that "nothing sent" is judged on this row's request only.
        server_->clearRequests();
        Outcome outcome;
        session_->request("GET", "browse", {{"language", "en"}}, outcome.completion());
        ASSERT_TRUE(wait(outcome));
        EXPECT_EQ(reachability.networkReachabilityStatus(), c.status);
        if (c.goesOut) {
            EXPECT_FALSE(outcome.error);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), fnd::URLError::NotConnectedToInternet);
        EXPECT_TRUE(server_->requests().empty()) << "nothing sent";
    }
    runUntilIdle();
    // From Unknown the rows give not reachable three times and then Wi-Fi. That is four settings
    // but two changes, so the list holds 0 and then 2.
    EXPECT_EQ(notices, (std::vector<int>{0, 2})) << "one notice per change";
    reachability.setRouteTableForTesting(std::nullopt);
    reachability.setStatusForTesting(net::ReachabilityStatus::Unknown);
    runUntilIdle();
}

// A host given by name counts by the routes to the addresses it resolves to, not by any route off the
// machine: a route to another network leaves the back end unreachable (its requests fail with -1009
// and send nothing); a route to its network makes it reachable.
TEST_F(SessionTest, AHostByNameIsRoutedByTheAddressesItResolvesTo) {
    auto& reachability = net::ReachabilityManager::shared();
    reachability.setStatusForTesting(net::ReachabilityStatus::Unknown);
    net::HostAddress address{AF_INET, {}};
    address.bytes[0] = 10, address.bytes[1] = 1, address.bytes[2] = 2, address.bytes[3] = 3;
    // The address is captured by value because the resolver is kept by the manager and runs off
    // the main thread. Names other than the one under test resolve to nothing. It must be in place
    // before the monitored host is set, so the name is looked up here and not on the network.
    reachability.setHostResolverForTesting([address](const std::string& name) {
        return name == "backend.example" ? std::vector<net::HostAddress>{address}
                                         : std::vector<net::HostAddress>{};
    });
    reachability.setRouteTableForTesting(net::RouteTable::fromText("192.168.0.0/16, 127.0.0.0/8 local"));
    reachability.setMonitoredHost("backend.example");
    // The name resolves off the main thread; the status follows on the main queue once it has.
    ASSERT_TRUE(loop().runUntil(
        [&] {
            // Asked in mixed case to show that host names match regardless of case. Both
            // conditions are polled together, since the lookup and the status update finish at
            // different moments.
            return reachability.hasNoRouteToHost("Backend.Example") &&
                   reachability.networkReachabilityStatus() == net::ReachabilityStatus::NotReachable;
        },
        5))
        << "a route to another network counted";
    auto named = net::SessionManager::create("https://backend.example:9/x");
    Outcome outcome;
    named->request("GET", "browse", {}, outcome.completion());
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), fnd::URLError::NotConnectedToInternet);
    EXPECT_FALSE(reachability.hasNoRouteToHost("elsewhere.example"))
        << "a name not resolved counts by a route off the machine";

    reachability.setRouteTableForTesting(net::RouteTable::fromText("10.0.0.0/8, 127.0.0.0/8 local"));
    EXPECT_FALSE(reachability.hasNoRouteToHost("backend.example"));
    EXPECT_EQ(reachability.networkReachabilityStatus(), net::ReachabilityStatus::ReachableViaWiFi);

    reachability.setMonitoredHost("");
    reachability.setHostResolverForTesting(nullptr);
    reachability.setRouteTableForTesting(std::nullopt);
    reachability.setStatusForTesting(net::ReachabilityStatus::Unknown);
    runUntilIdle();
}

TEST_F(SessionTest, SequentialRequestsShareOneConnection) {
    // A back end of its own: what an earlier test left on its way to the shared one (a cancelled
    // transfer it still answers, on a connection of its own) counts nowhere here.
    struct OwnBackend {
        // Declared before the server because members are initialised in this order, and starting
        // the back end uses the directory.
        std::filesystem::path stateDir;
        vantor::backend::Server* server = vtest::startBackend("net-sequential", stateDir);
        // Stops the back end in a destructor, so it also happens when a failed assertion leaves
        // the test early. The session below is declared later and so is released first.
        ~OwnBackend() { vtest::stopBackend(server, stateDir); }
    } own;
    auto* server = own.server;
    ::setenv("VANTOR_CA_FILE", server->caFile().c_str(), 1);  // its own test CA
    std::string token;
    auto session = sessionFor(*server, &token);
    // Each request waits for the one before it, so the connection is idle again and can be reused.
    // Requests sent side by side could need several.
    for (int n = 0; n < 5; ++n) {
        Outcome outcome;
        session->request("GET", "browse", {{"language", "en"}}, outcome.completion());
        ASSERT_TRUE(wait(outcome)) << n;
        EXPECT_FALSE(outcome.error) << n;
    }
    EXPECT_EQ(server->requestCount("GET", "/tsoffice/client/ios/browse"), 5u);
    // Five requests and one TLS handshake: the count of handshakes is what shows the connection
    // was shared.
    EXPECT_EQ(server->tlsHandshakes(), 1u);
}

TEST_F(SessionTest, VerificationStaysOnWithoutTheTestCA) {
    ::unsetenv("VANTOR_CA_FILE");
    // The session was made in SetUp, while the variable was still set. The refusal below shows
    // that the CA setting is read when connecting, not when the session is created.
    Outcome outcome;
    session_->request("GET", "browse", {{"language", "en"}}, outcome.completion());
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), fnd::URLError::SecureConnectionFailed);
    // The handshake fails before any HTTP is sent, so the device token in the headers does not
    // leave the client either.
    EXPECT_EQ(server_->requestCount("GET", "/tsoffice/client/ios/browse"), 0u);
}

TEST_F(SessionTest, PlainHTTPIsRefusedBeforeSendingExceptToLoopback) {
    // Names under .invalid are reserved and do not resolve. Getting the policy's code rather than
    // a lookup error shows that the scheme is checked before the host is looked up.
    auto remote = net::SessionManager::create("http://example.invalid/api");
    Outcome outcome;
    remote->request("GET", "browse", {}, outcome.completion());
    ASSERT_TRUE(wait(outcome));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), net::kErrorAppTransportSecurityRequiresSecureConnection);

    // Loopback plain http is allowed (it reaches the TLS port and fails there, not at the policy).
    auto local = net::SessionManager::create("http://127.0.0.1:" + std::to_string(server_->port()) + "/x");
    Outcome loopback;
    local->request("GET", "browse", {}, loopback.completion());
    ASSERT_TRUE(wait(loopback));
    // How the transfer ends is left open, since plain HTTP to a TLS port can fail in different
    // ways. The one thing ruled out is the policy's refusal.
    if (loopback.error) {
        EXPECT_NE(loopback.error->code(), net::kErrorAppTransportSecurityRequiresSecureConnection);
    }
}

TEST_F(SessionTest, JSONRepliesAreTypeChecked) {
    auto discriminator = net::SessionManager::create(server_->baseURL());
    discriminator->setRequestSerializer(net::JSONRequestSerializer::serializer());
    discriminator->setResponseSerializer(net::JSONResponseSerializer::serializer());
    Outcome outcome;
    // The leading slash resolves the path from the root of the host.
    discriminator->request("GET", "/Vantor", {}, outcome.completion());
    ASSERT_TRUE(wait(outcome));
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    ASSERT_TRUE(outcome.object.isDictionary());
    EXPECT_EQ(outcome.object["url"].stringValue(), server_->hostAndPort());
}

TEST_F(SessionTest, RequestOperationsReportOnTheMainQueueAndCancelledOnesCallNoSuccess) {
    fnd::OperationQueue queue("downloads");
    // With one slot, operations run one after another, so an operation that did not finish would
    // block those behind it.
    queue.setMaxConcurrentOperationCount(1);
    auto request = session_->requestSerializer()->requestWithMethod(
        "GET", session_->URLStringForPath("browse"), {{"language", "en"}});
    ASSERT_TRUE(request);

    int successes = 0, failures = 0;
    bool successOnMain = false;
    auto ok = net::HTTPRequestOperation::create(*request);
    // An operation has a response serializer of its own; the one set on the session is not used
    // for it.
    ok->setResponseSerializer(net::XMLDocumentResponseSerializer::serializer());
    ok->setCompletionBlockWithSuccess(
        [&](net::HTTPRequestOperation&, const fnd::Value& object) {
            successOnMain = fnd::isMainThread();
            ++successes;
            EXPECT_TRUE(object.object<xml::Document>());
        },
        [&](net::HTTPRequestOperation&, fnd::ErrorPtr) { ++failures; });
    queue.addOperation(ok);
    // Ends on either outcome, so a failure shows up at once in the checks below instead of as a
    // 10-second timeout.
    ASSERT_TRUE(loop().runUntil([&] { return successes + failures == 1; }, 10));
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(successOnMain);

    server_->setReplyDelay(std::chrono::milliseconds(2000));
    auto slow = net::HTTPRequestOperation::create(*request);
    int slowSuccess = 0, slowFailure = 0;
    slow->setCompletionBlockWithSuccess([&](auto&, const fnd::Value&) { ++slowSuccess; },
                                        [&](auto&, fnd::ErrorPtr) { ++slowFailure; });
    queue.addOperation(slow);
    // Lets the operation start first, so the cancel hits a transfer in progress and not one still
    // queued.
    loop().runUntil([&] { return slow->isExecuting(); }, 2);
    queue.cancelAllOperations();
    // A cancelled operation must still reach its finished state, or it would keep the queue's only
    // slot.
    ASSERT_TRUE(loop().runUntil([&] { return slow->isFinished(); }, 5));
    EXPECT_EQ(slowSuccess, 0);
}

TEST(SessionManagerURLs, BaseURLAndPathResolution) {
    auto session = net::SessionManager::create("https://host:8443/tsoffice/client/ios");
    // The slash is added so that "ios" counts as a directory. By the usual URL rules, "browse"
    // would otherwise replace that last segment instead of following it.
    EXPECT_EQ(session->baseURL(), "https://host:8443/tsoffice/client/ios/");
    EXPECT_EQ(session->URLStringForPath("browse"), "https://host:8443/tsoffice/client/ios/browse");
    // A path with a leading slash replaces the whole base path and keeps only the scheme, host and
    // port.
    EXPECT_EQ(session->URLStringForPath("/tsoffice/client/settings"),
              "https://host:8443/tsoffice/client/settings");
    // A full URL is taken as it is, query included, and the base plays no part.
    EXPECT_EQ(session->URLStringForPath("https://cdn.example.com/feed?x=1"),
              "https://cdn.example.com/feed?x=1");
    EXPECT_EQ(net::SessionManager::create("https://host")->URLStringForPath("Vantor"), "https://host/Vantor");
}

TEST(RequestSerializer, BodiesAndQueries) {
    net::RequestSerializer plain;
    auto get = plain.requestWithMethod("GET", "https://h/p?a=1", {{"b", "x y"}, {"a2", 2}});
    ASSERT_TRUE(get);
    // The query already in the URL stays in front, and the new parameters follow sorted by key:
    // "a2" comes before "b" although "b" was given first. The space becomes %20, not a plus sign.
    EXPECT_EQ(get->url, "https://h/p?a=1&a2=2&b=x%20y");
    EXPECT_TRUE(get->body.empty());

    auto post = plain.requestWithMethod("POST", "https://h/p", {{"k", "v&w"}});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->url, "https://h/p");
    // The ampersand in the value is escaped as %26; left plain, it would end "k" at "v" and start
    // a new field "w".
    EXPECT_EQ(post->body, "k=v%26w");

    net::JSONRequestSerializer json;
    auto jsonPost = json.requestWithMethod("POST", "https://h/p", {{"name", "Ana's \"tablet\""}});
    ASSERT_TRUE(jsonPost);
    // Double quotes inside the value are escaped, while the apostrophe needs no escape in JSON.
    EXPECT_EQ(jsonPost->body, R"({"name":"Ana's \"tablet\""})");
    EXPECT_EQ(jsonPost->valueForHTTPHeaderField("content-type"), "application/json");

    auto bad = plain.requestWithMethod("GET", "not a url", {});
    ASSERT_FALSE(bad);
    // A bad URL is reported through the returned error, so callers have to test the result before
    // using the request.
    EXPECT_EQ(bad.error()->code(), fnd::URLError::BadURL);
}

TEST(ResponseSerializer, ValidationOrder) {
    net::XMLDocumentResponseSerializer serializer;
    // The status is fine and only the content type is wrong, so the refusal can come from the type
    // check alone. The body is then not parsed, and the object stays absent.
    fnd::HTTPResponse html{200, "https://h/p", {{"Content-Type", "text/html; charset=utf-8"}}};
    auto refusedType = serializer.responseObject(html, "<html></html>");
    EXPECT_EQ(refusedType.error->code(), fnd::URLError::CannotDecodeContentData);
    EXPECT_TRUE(refusedType.object.isAbsent());

    // The reverse case: an accepted type with a failing status. The error comes with the response,
    // and the body is still parsed for the caller.
    fnd::HTTPResponse serverError{500, "https://h/p", {{"Content-Type", "application/xml"}}};
    auto refusedStatus = serializer.responseObject(serverError, "<result><status>x</status></result>");
    EXPECT_EQ(refusedStatus.error->code(), fnd::URLError::BadServerResponse);
    ASSERT_TRUE(refusedStatus.error->response());
    EXPECT_EQ(refusedStatus.error->response()->statusCode, 500);
    EXPECT_TRUE(refusedStatus.object.object<xml::Document>());
}

}  // namespace

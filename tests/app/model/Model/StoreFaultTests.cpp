// The page import when the disk fills or syncs fail under it, and when the process is killed in the
// middle: the import reports the failure, the store stays whole and usable, and it holds one page or
// the other, never a mix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FaultyVFS.h"
#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "app/model/API/ApiTestSupport.h"
#include "store/Context.h"
#include "store/Predicate.h"

// Runs page imports into a store on disk while writes or syncs fail, or while the importing
// process is killed, and then checks what is left. Rows is the yardstick: rowsIn reads it from a
// live context and rowsOfFile through a second stack on the same file, while integrity asks SQLite
// itself. The fault tests switch a fault on in the shared FaultyVFS for one import and heal it
// before reading anything back. The crash test starts this same executable again as a child,
// counts its finished imports through a pipe, kills it and examines the file.
extern char** environ;

namespace {

using apitest::ClientFixture;
using apitest::Outcome;
using apitest::parseXML;

constexpr const char* kStoreFaultRoot =
    R"(<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/" xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0">)";

// A page of channel "folder" titled `title`, with `count` items "<prefix>0", "<prefix>1"… titled alike.
std::string page(const std::string& title, const std::string& prefix, int count) {
    // page("After", "b", 500) gives guids b0 to b499 and titles "After b0" to "After b499". The
    // page title is part of each item title, so an item left over from another page shows up in a
    // comparison. The texts go in unescaped, so callers must pass strings without XML markup.
    std::string xml = std::string(kStoreFaultRoot) + "<channel><guid>folder</guid><title>" + title +
                      "</title><ttl>15</ttl><tessaro:totalResults>" + std::to_string(count) +
                      "</tessaro:totalResults>";
    for (int i = 0; i < count; ++i) {
        const std::string guid = prefix + std::to_string(i);
        xml += "<item><guid>" + guid + "</guid><title>" + title + " " + guid +
               "</title><description>An item of page " + title +
               " with a description long enough to fill pages.</description>"
               "<tessaro:itemType>media</tessaro:itemType></item>";
    }
    return xml + "</channel></rss>";
}

// The channel's title and its attached items (guid and title) in page order.
struct Rows {
    std::string channelTitle;
    std::vector<std::pair<std::string, std::string>> items;
    // Compares the title, then the items in order, so one foreign, missing or moved item makes two
    // Rows differ.
    bool operator==(const Rows&) const = default;
};

// A missing channel is no failure here: the title stays empty and the item list has no rows, which
// is the state isWholePage accepts as "nothing imported yet".
Rows rowsIn(store::Context& context) {
    Rows rows;
    if (auto channel =
            vtest::okValue(VLChannel::fetchFirstByAttribute(context, VLChannelAttributes::guid, "folder")))
        rows.channelTitle = channel->title();
    // Sorted by indexInChannel, so that position i in the vector is position i on the page;
    // isWholePage and the comparisons depend on that order.
    for (const auto& item : vtest::okValue(
             VLItem::fetch(context, store::Key("channel.guid") == "folder", {{.keyPath = "indexInChannel"}})))
        rows.items.emplace_back(item->guid(), item->title());
    return rows;
}

// integrity_check through a connection of its own, on the default VFS.
std::string integrity(const std::string& path) {
    // SQLITE_OPEN_CREATE is left out on purpose: a missing file then yields "cannot open", where a
    // newly created empty database would pass the check.
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // A sound database answers with the single row "ok"; otherwise the first row describes a
        // problem, and that text becomes the result and appears in the failed expectation.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands back a handle even when opening fails, and closing a null one does
    // nothing, so this runs on both paths.
    sqlite3_close_v2(db);
    return result;
}

// The rows as a new stack on the same file reads them.
Rows rowsOfFile(const std::string& path) {
    store::StackConfiguration configuration = VLCoreDataService::defaultConfiguration();
    configuration.storePath = path;
    auto made = VLCoreDataService::create(configuration);
    EXPECT_TRUE(made.ok()) << made.error()->description();
    if (!made) return {};
    auto service = *made;
    Rows rows = rowsIn(*service->mainContext());
    // The rows are already copied into plain strings, so they outlive the stack, which must be
    // closed before the next import or check uses the file.
    service->invalidate();
    return rows;
}

class StoreFaultTest : public ClientFixture {
  protected:
    StoreFaultTest() : ClientFixture(vtest::Queues::Threaded) {}

    // The VFS is one shared object for the whole suite, so it is installed once, and each test
    // clears its faults in SetUp and TearDown.
    static void SetUpTestSuite() { FaultyVFS::shared().install(); }
    static void TearDownTestSuite() { FaultyVFS::shared().uninstall(); }

    void SetUp() override {
        ClientFixture::SetUp();
        // Healed before the service is registered, so that the store never opens under a fault set
        // by an earlier test.
        vfs_->heal();
        ASSERT_TRUE(VLCoreDataService::registerNewService().ok());
        ASSERT_TRUE(service());
        path_ = VLCoreDataService::defaultConfiguration().storePath;
    }
    void TearDown() override {
        // Healed before the base class tears down, because a test that stopped at an ASSERT may
        // have left its fault switched on.
        vfs_->heal();
        ClientFixture::TearDown();
    }

    std::shared_ptr<VLCoreDataService> service() { return VLCoreDataService::registeredService(); }

    // Hands the parsed page to the client and pumps the main loop until the completion has been
    // called, for at most 60 seconds. With onMain given, it also reports whether the completion
    // arrived on the calling thread.
    Outcome import(const std::string& xml, bool* onMain = nullptr) {
        Outcome outcome;
        const auto mainThread = std::this_thread::get_id();
        auto record = outcome.completion();
        VLHTTPClient::handleXMLResponse(
            fnd::Value(parseXML(xml)), 0, true,
            [&, record](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                if (onMain) *onMain = std::this_thread::get_id() == mainThread;
                record(error, result);
            });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.calls > 0; }, 60));
        // Drains what is still queued, so that a second call of the completion would be counted
        // and fail the check below.
        runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    FaultyVFS* vfs_ = &FaultyVFS::shared();
    std::string path_;
};

TEST_F(StoreFaultTest, ADiskThatFillsDuringALargeImportFailsItAndKeepsTheEarlierRows) {
    ASSERT_FALSE(import(page("Before", "a", 3)).error);
    const Rows before = rowsIn(*service()->mainContext());
    ASSERT_EQ(before.items.size(), 3u);

    // The room is 0, 4096 and 65536, so the disk fills at different depths of the import. Each
    // import must fail, so the one snapshot `before` stays the expected content in all three
    // rounds.
    for (std::int64_t room : {0LL, 4LL * 1024, 64LL * 1024}) {
        SCOPED_TRACE(room);
        vfs_->failWritesAfter(room);
        bool onMain = false;
        Outcome failed = import(page("After", "b", 500), &onMain);
        // Room comes back before the checks, since they open the file again and should meet the
        // leftovers of the failure, not the failure itself.
        vfs_->heal();
        EXPECT_TRUE(failed.error) << "the import reported success on a full disk";
        EXPECT_TRUE(onMain);
        // Shows that writes really were refused; without it, an import failing for some other
        // reason would pass as a full disk.
        EXPECT_GT(vfs_->refusedWrites(), 0);
        EXPECT_EQ(integrity(path_), "ok");
        // The live stack must have dropped the failed rows from memory, and the line after asks
        // the same of the file.
        EXPECT_EQ(rowsIn(*service()->mainContext()), before);
        EXPECT_EQ(rowsOfFile(path_), before);
    }

    // The same stack goes on working once there is room again.
    Outcome next = import(page("Next", "c", 500));
    // The message is evaluated only when the expectation fails, so the null error of a successful
    // import is not dereferenced.
    EXPECT_FALSE(next.error) << next.error->description();
    const Rows after = rowsIn(*service()->mainContext());
    ASSERT_EQ(after.items.size(), 500u);
    EXPECT_EQ(after.channelTitle, "Next");
    EXPECT_EQ(rowsOfFile(path_), after);
}

TEST_F(StoreFaultTest, FailingSyncsLeaveAWholeStoreWithOnePageOrTheOther) {
    ASSERT_FALSE(import(page("Before", "a", 3)).error);
    const Rows before = rowsIn(*service()->mainContext());

    vfs_->setFailSyncs(true);
    Outcome outcome = import(page("After", "b", 500));
    vfs_->heal();
    const Rows seen = rowsIn(*service()->mainContext());
    // Either outcome is allowed, but it must match the rows: an error means the old page
    // untouched, success means all 500 new items.
    if (outcome.error) {
        EXPECT_EQ(seen, before);
    } else {
        EXPECT_EQ(seen.channelTitle, "After");
        EXPECT_EQ(seen.items.size(), 500u);
    }
    EXPECT_EQ(integrity(path_), "ok");
    // The live context must not show rows that a newly opened stack cannot find in the file.
    EXPECT_EQ(rowsOfFile(path_), seen);
    EXPECT_FALSE(import(page("Next", "c", 2)).error);
    EXPECT_EQ(rowsIn(*service()->mainContext()).channelTitle, "Next");
}

// ---- Killed in the middle ----

constexpr const char* kChildStoreVariable = "VANTOR_CRASH_TEST_STORE";
// Carries the number of the pipe's write end as decimal text; the child inherits the open
// descriptor under the same number.
constexpr const char* kChildProgressVariable = "VANTOR_CRASH_TEST_PROGRESS_FD";
// Shared by both processes: the child builds pages of this size and the parent's isWholePage
// expects exactly as many rows.
constexpr int kPageSize = 40;

// The child of the crash test (run by it in a process of its own; skipped otherwise): imports the
// two pages in turn, for ever, telling the parent after each one.
class StoreCrashChild : public ClientFixture {};

TEST_F(StoreCrashChild, ImportsPagesUntilKilled) {
    const char* path = std::getenv(kChildStoreVariable);
    const char* progress = std::getenv(kChildProgressVariable);
    if (!path || !progress) GTEST_SKIP() << "runs only as the crash test's child";
    store::StackConfiguration configuration = VLCoreDataService::defaultConfiguration();
    configuration.storePath = path;
    auto made = VLCoreDataService::create(configuration);
    ASSERT_TRUE(made.ok());
    auto service = *made;
    // Registered so that the import finds the store at the parent's path and not a default one.
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service);
    const int fd = std::atoi(progress);
    // The two pages share the channel guid but no item guid or title, so each import has to
    // replace the whole content.
    const std::string pages[] = {page("A", "a", kPageSize), page("B", "b", kPageSize)};
    for (unsigned n = 0;; ++n) {
        Outcome outcome;
        VLHTTPClient::handleXMLResponse(fnd::Value(parseXML(pages[n % 2])), 0, true, outcome.completion());
        runUntilIdle();
        ASSERT_EQ(outcome.calls, 1);
        ASSERT_FALSE(outcome.error);
        // One byte for each import that has completed without error, so the parent's count never
        // runs ahead of the store.
        if (::write(fd, "+", 1) != 1) return;
    }
}

// Title "A" demands exactly a0 to a39, titled "A a0" to "A a39", in that order; 39 of these and
// one item of page B are a mix and fail.
bool isWholePage(const Rows& rows) {
    if (rows.channelTitle.empty() && rows.items.empty()) return true;  // killed before the first import
    if (rows.channelTitle != "A" && rows.channelTitle != "B") return false;
    const std::string prefix = rows.channelTitle == "A" ? "a" : "b";
    // Checked before the loop, which indexes items up to kPageSize - 1 without looking at the size
    // again.
    if (rows.items.size() != std::size_t(kPageSize)) return false;
    for (int i = 0; i < kPageSize; ++i) {
        const std::string guid = prefix + std::to_string(i);
        if (rows.items[i] != std::make_pair(guid, rows.channelTitle + " " + guid)) return false;
    }
    return true;
}

class StoreCrashTest : public ClientFixture {};

TEST_F(StoreCrashTest, AStoreKilledDuringImportsOpensWholeWithOnePageOrTheOther) {
    // All 20 runs use this one file, so each later child starts on the store that the kill before
    // it left behind.
    const std::string path = home() + "/crash/VantorLumeno.sqlite";
    // The fixed seed repeats the same counts and delays on every run of the test; where in an
    // import the kill lands still depends on timing.
    std::mt19937 random(20261212);
    int killedMidway = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::vector<std::string> env;
        // Not the parent's shard: in another shard than the first, the child would run no test at all.
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("GTEST_SHARD_INDEX=", 0) != 0 &&
                std::string_view(*e).rfind("GTEST_TOTAL_SHARDS=", 0) != 0)
                env.emplace_back(*e);
        env.push_back(std::string(kChildStoreVariable) + "=" + path);
        env.push_back(std::string(kChildProgressVariable) + "=" + std::to_string(fds[1]));
        // Points into the strings of env, so it is filled only after env has stopped growing: a
        // reallocation could move them.
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // On Linux this link leads to the running executable, so the child is the same test
        // binary, narrowed by the filter to the importing test.
        std::string exe = "/proc/self/exe", filter = "--gtest_filter=StoreCrashChild.*";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        // The child's own test output would only repeat the parent's.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        ::close(fds[1]);

        // Let it finish a few imports, then kill it at a random moment of a later one.
        const int imports = 1 + int(random() % 4);
        // Waits for the chosen 1 to 4 progress bytes, up to 30 seconds for each. The parent has
        // closed its own copy of the write end, so a child that dies early makes read return 0 and
        // ends the loop.
        int seen = 0;
        pollfd waiting{fds[0], POLLIN, 0};
        while (seen<imports&& ::poll(&waiting, 1, 30000)> 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1) break;
            ++seen;
        }
        EXPECT_EQ(seen, imports) << "the child stopped importing";
        ::poll(&waiting, 0, int(random() % 12));
        ::kill(child, SIGKILL);
        // kill only sends the signal. Waiting for the child makes sure it is gone, and its file
        // locks with it, before the parent opens the store.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        // A child that ended by itself, say after a failed assertion, has an exit status instead
        // of this signal; it is not counted, and the total of 20 at the end fails.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedMidway;

        // The first opening after the kill, so a journal left by the child is met here, before the
        // stack in rowsOfFile reads the file.
        EXPECT_EQ(integrity(path), "ok");
        const Rows rows = rowsOfFile(path);
        EXPECT_TRUE(isWholePage(rows)) << rows.channelTitle << " with " << rows.items.size() << " items";
    }
    EXPECT_EQ(killedMidway, 20);
}

}  // namespace

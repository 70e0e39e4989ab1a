// Object store speed: importing a page set of 1,000 rows of 40 attributes in one background save
// (upsert by unique key, as the catalogue import does: one query for the page's stored rows, merge into
// the main context included), and fetching a 1,000-row channel sorted by index in the main context.
// The floor: the same rows written by raw SQLite prepared inserts in one transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "store/Context.h"
#include "store/FetchedResultsController.h"
#include "store/Model.h"
#include "store/Object.h"
#include "store/Stack.h"

namespace {
// A store result the benchmark cannot go on without.
template <class T>
T must(fnd::Result<T> result) {
    if (!result) std::abort();
    return std::move(result).value();
}
}  // namespace

namespace {

using store::AttributeType;
using store::Key;

// A new folder where the import benchmarks keep their stores (TMPDIR, else /tmp): the store and its
// floor write to the same file system, whose syncs are part of both.
std::string temporaryFolder(const std::string& name) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

constexpr int kRows = 1000;
constexpr int kStrings = 25, kInts = 9, kDoubles = 3, kBools = 1, kDates = 1, kData = 1;  // 40 attributes

std::shared_ptr<store::Model> makeModel() {
    auto model = store::Model::create("Bench", 1);
    model->addEntity("Channel")
        .addAttribute("guid", AttributeType::String)
        .indexed()
        .addAttribute("title", AttributeType::String)
        .addToMany("items", "Item", "channel");
    auto& item = model->addEntity("Item");
    item.addAttribute("itemID", AttributeType::String).unique();
    item.addAttribute("indexInChannel", AttributeType::Integer32).required().defaultValue(0);
    for (int i = 2; i < kStrings; ++i) item.addAttribute("s" + std::to_string(i), AttributeType::String);
    for (int i = 0; i < kInts; ++i) item.addAttribute("i" + std::to_string(i), AttributeType::Integer32);
    for (int i = 0; i < kDoubles; ++i) item.addAttribute("d" + std::to_string(i), AttributeType::Double);
    for (int i = 0; i < kBools; ++i) item.addAttribute("b" + std::to_string(i), AttributeType::Boolean);
    for (int i = 0; i < kDates; ++i) item.addAttribute("t" + std::to_string(i), AttributeType::Date);
    for (int i = 0; i < kData; ++i) item.addAttribute("x" + std::to_string(i), AttributeType::Binary);
    item.addToOne("channel", "Channel", "items");
    return model;
}

struct Store {
    Store() {
        folder = temporaryFolder("vantor-store-bench");
        fnd::files::setHomeOverride(folder);
        fnd::RunLoop::main();  // binds the main loop to this thread
        auto created = store::Stack::create({.model = makeModel(), .storePath = folder + "/Bench.sqlite"});
        if (!created) std::abort();
        stack = created.value();
    }
    ~Store() {
        stack->invalidate();
        fnd::RunLoop::main().runUntilIdle();
        stack.reset();
        (void)fnd::files::removeRecursively(folder);
        fnd::files::setHomeOverride({});
    }
    std::string folder;
    std::shared_ptr<store::Stack> stack;
};

struct Keys {
    Keys() {
        for (int i = 2; i < kStrings; ++i) strings.push_back("s" + std::to_string(i));
        for (int i = 0; i < kInts; ++i) ints.push_back("i" + std::to_string(i));
        for (int i = 0; i < kDoubles; ++i) doubles.push_back("d" + std::to_string(i));
    }
    std::vector<std::string> strings, ints, doubles;
};

// One page import: upsert the channel, then every row by its unique key, and append it to the channel.
void importPage(store::Stack& stack, const std::string& channelGuid, int generation) {
    static const Keys keys;
    auto saved = stack.backgroundSaveAndWait([&](store::Context& ctx) {
        auto channel = must(ctx.fetchFirst("Channel", "guid", channelGuid));
        if (!channel) {
            channel = ctx.insert("Channel");
            channel->setValue("guid", channelGuid);
        }
        const fnd::Bytes blob(200, static_cast<std::uint8_t>(generation));
        fnd::Array ids;
        for (int row = 0; row < kRows; ++row) ids.emplace_back(channelGuid + "-" + std::to_string(row));
        std::unordered_map<std::string, std::shared_ptr<store::Object>> stored;
        for (auto& item : must(ctx.fetch("Item", Key("itemID").in(ids), {})))
            stored.emplace(item->stringValue("itemID"), std::move(item));
        for (int row = 0; row < kRows; ++row) {
            const std::string& id = ids[static_cast<std::size_t>(row)].stringValue();
            auto found = stored.find(id);
            auto item = found == stored.end() ? nullptr : found->second;
            if (!item) {
                item = ctx.insert("Item");
                item->setValue("itemID", id);
            }
            item->setValue("indexInChannel", row);
            std::string suffix =
                " of row " + std::to_string(row) + " generation " + std::to_string(generation);
            for (std::size_t i = 0; i < keys.strings.size(); ++i)
                item->setValue(keys.strings[i], keys.strings[i] + suffix);
            for (std::size_t i = 0; i < keys.ints.size(); ++i)
                item->setValue(keys.ints[i], row * static_cast<int>(i) + generation);
            for (std::size_t i = 0; i < keys.doubles.size(); ++i)
                item->setValue(keys.doubles[i], row * 0.5 + static_cast<double>(i) + generation);
            item->setValue("b0", (row + generation) % 2 == 0);
            item->setValue("t0", fnd::Date(1765000000.0 + row + generation));
            item->setValue("x0", blob);
            channel->addRelatedObject("items", item);
        }
    });
    if (!saved.ok() || !saved.value()) std::abort();
    fnd::RunLoop::main().runUntilIdle();  // the merge into the main context
}

void BM_ImportNewRows(benchmark::State& state) {
    Store s;
    int generation = 0;
    for (auto _ : state) {
        importPage(*s.stack, "channel" + std::to_string(generation), generation);
        ++generation;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
// Both sides of the saved-rows ratio write some 70 log pages a run. The store checkpoints every
// fourteen runs on its own thread, which shares the disk (and the core, when pinned) with the save:
// the runs are long enough for the number of checkpoints to average out (see the import benchmark).
constexpr double kCheckpointedMinSeconds = 3;
BENCHMARK(BM_ImportNewRows)->MinTime(kCheckpointedMinSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReimportChangedRows(benchmark::State& state) {
    Store s;
    importPage(*s.stack, "channel", 0);
    int generation = 1;
    for (auto _ : state) importPage(*s.stack, "channel", generation++);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReimportChangedRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of BM_ImportNewRows: the same rows, columns and indexes, written by one prepared INSERT
// per row in one transaction on a connection with the store's pragmas. Like the store's commits, the
// floor's do not checkpoint: its log is written back and started over between runs, untimed.
void BM_RawSQLiteInsertFloor(benchmark::State& state) {
    static const Keys keys;
    std::string folder = temporaryFolder("vantor-store-floor");
    sqlite3* db = nullptr;
    if (sqlite3_open((folder + "/Floor.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
    std::string columns = "itemID TEXT, indexInChannel INTEGER";
    std::string names = "itemID, indexInChannel";
    std::string marks = "?, ?";
    auto add = [&](const std::string& name, const char* type) {
        columns += ", " + name + " " + type;
        names += ", " + name;
        marks += ", ?";
    };
    for (const auto& k : keys.strings) add(k, "TEXT");
    for (const auto& k : keys.ints) add(k, "INTEGER");
    for (const auto& k : keys.doubles) add(k, "REAL");
    add("b0", "INTEGER");
    add("t0", "REAL");
    add("x0", "BLOB");
    add("channel", "INTEGER");
    add("channelOrder", "INTEGER");
    const std::string schema =
        "PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"
        "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384; PRAGMA mmap_size=0; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE Channel (Z_PK INTEGER PRIMARY KEY, guid TEXT, title TEXT);"
        "CREATE INDEX Channel_guid ON Channel (guid);"
        "CREATE TABLE Item (Z_PK INTEGER PRIMARY KEY, " +
        columns +
        ");"
        "CREATE UNIQUE INDEX Item_itemID ON Item (itemID);"
        "CREATE INDEX Item_channel ON Item (channel, channelOrder);";
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    const std::string insertSQL = "INSERT INTO Item (" + names + ") VALUES (" + marks + ")";
    sqlite3_stmt* insertChannel = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Channel (guid) VALUES (?)", -1, &insertChannel, nullptr);
    sqlite3_prepare_v2(db, insertSQL.c_str(), -1, &insert, nullptr);
    int generation = 0;
    std::int64_t order = 0;
    for (auto _ : state) {
        const std::string channelGuid = "channel" + std::to_string(generation);
        const std::vector<std::uint8_t> blob(200, static_cast<std::uint8_t>(generation));
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insertChannel, 1, channelGuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insertChannel);
        sqlite3_reset(insertChannel);
        std::int64_t channel = sqlite3_last_insert_rowid(db);
        for (int row = 0; row < kRows; ++row) {
            int column = 1;
            std::string id = channelGuid + "-" + std::to_string(row);
            sqlite3_bind_text(insert, column++, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, column++, row);
            std::string suffix =
                " of row " + std::to_string(row) + " generation " + std::to_string(generation);
            for (const auto& k : keys.strings) {
                std::string text = k + suffix;
                sqlite3_bind_text(insert, column++, text.c_str(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
            for (std::size_t i = 0; i < keys.ints.size(); ++i)
                sqlite3_bind_int(insert, column++, row * static_cast<int>(i) + generation);
            for (std::size_t i = 0; i < keys.doubles.size(); ++i)
                sqlite3_bind_double(insert, column++, row * 0.5 + static_cast<double>(i) + generation);
            sqlite3_bind_int(insert, column++, (row + generation) % 2 == 0);
            sqlite3_bind_double(insert, column++, 1765000000.0 + row + generation);
            sqlite3_bind_blob(insert, column++, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, column++, channel);
            sqlite3_bind_int64(insert, column++, ++order);
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        ++generation;
        state.PauseTiming();
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(insertChannel);
    sqlite3_close(db);
    (void)fnd::files::removeRecursively(folder);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawSQLiteInsertFloor)
    ->MinTime(kCheckpointedMinSeconds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

store::FetchRequest channelRequest() {
    store::FetchRequest request;
    request.entityName = "Item";
    request.predicate = Key("channel.guid") == "channel";
    request.sortDescriptors = {{"indexInChannel"}};
    return request;
}

// No object of the rows is alive: every row becomes a new object.
void BM_FetchChannelCold(benchmark::State& state) {
    Store s;
    importPage(*s.stack, "other", 0);
    importPage(*s.stack, "channel", 0);
    auto context = s.stack->mainContext();
    for (auto _ : state) {
        auto rows = must(context->fetch(channelRequest()));
        if (rows.size() != kRows) std::abort();
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FetchChannelCold)->Unit(benchmark::kMillisecond);

// The rows' objects are held (as a screen's fetched results hold them): the fetch reuses them.
void BM_FetchChannelWarm(benchmark::State& state) {
    Store s;
    importPage(*s.stack, "other", 0);
    importPage(*s.stack, "channel", 0);
    auto context = s.stack->mainContext();
    auto held = must(context->fetch(channelRequest()));
    for (auto _ : state) {
        auto rows = must(context->fetch(channelRequest()));
        if (rows.size() != kRows) std::abort();
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FetchChannelWarm)->Unit(benchmark::kMillisecond);

}  // namespace

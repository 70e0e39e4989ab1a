#include <gtest/gtest.h>

#include <filesystem>

#include "StoreTestSupport.h"

namespace {

using store::Predicate;
using namespace storetest;

// The store's page and the log's frame that carries one.
constexpr std::uintmax_t kPageBytes = 16384;
constexpr std::uintmax_t kFrameBytes = kPageBytes + 24;
constexpr int kThresholdPages = 24;
// Rows per commit, each with a thumbnail of two pages: about ten log frames a commit.
constexpr int kRowsPerCommit = 4;
const std::vector<std::uint8_t> kThumbnail(2 * kPageBytes, 0x5a);

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code ignored;
    auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

class CheckpointTest : public StoreTest {
  protected:
    explicit CheckpointTest(vtest::Queues queues = vtest::Queues::Deterministic) : StoreTest(queues) {}

    void SetUp() override {
        StoreTest::SetUp();
        stack_->invalidate();
        runUntilIdle();
        stack_ = open(makeModel(), kThresholdPages);
        ASSERT_TRUE(stack_);
    }

    // One background commit of kRowsPerCommit rows, waited for without turning the main loop.
    void commitRows() {
        const int first = rows_;
        rows_ += kRowsPerCommit;
        auto saved = stack_->backgroundSaveAndWait([this, first](store::Context& ctx) {
            for (int i = first; i < first + kRowsPerCommit; ++i)
                addItem(ctx, nullptr, std::to_string(i), i)->setValue("thumbnailsData", kThumbnail);
        });
        ASSERT_TRUE(saved.ok()) << saved.error()->localizedDescription();
        ASSERT_TRUE(saved.value());
    }

    std::uintmax_t logFrames() const { return sizeOf(path_ + "-wal") / kFrameBytes; }

    int rows_ = 0;
};

TEST_F(CheckpointTest, CommitsLeaveTheLogToTheCheckpointer) {
    const std::uintmax_t storeBytes = sizeOf(path_);
    // The checkpoint is queued behind the commits: while the loop does not turn, nothing writes the
    // log back, however long it grows.
    for (int commit = 0; commit < 100 && logFrames() < 3 * kThresholdPages; ++commit) commitRows();
    ASSERT_GE(logFrames(), 3u * kThresholdPages) << "a commit started the log over";
    EXPECT_EQ(sizeOf(path_), storeBytes) << "a commit wrote the log back into the store";

    runUntilIdle();
    EXPECT_GT(sizeOf(path_), storeBytes + rows_ * kThumbnail.size()) << "the rows are in the store file";
}

TEST_F(CheckpointTest, TheLogStaysShortOverManyCommits) {
    commitRows();
    runUntilIdle();
    const std::uintmax_t framesPerCommit = logFrames();
    ASSERT_GT(framesPerCommit, 0u);
    ASSERT_LT(framesPerCommit, static_cast<std::uintmax_t>(kThresholdPages));
    // Ten times the threshold written: the log starts over after each checkpoint.
    for (int commit = 0; commit < 10 * kThresholdPages / static_cast<int>(framesPerCommit); ++commit) {
        commitRows();
        runUntilIdle();
        ASSERT_LE(logFrames(), kThresholdPages + framesPerCommit) << "after commit " << commit;
    }
    EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), static_cast<std::size_t>(rows_));
}

// Closing while a checkpoint is queued: the checkpoint does not run on a closed connection, every
// connection closes, and what was committed stays.
TEST_F(CheckpointTest, ClosingWithACheckpointDue) {
    enum class Close { Invalidate, Destroy, DeleteStoreFile };
    for (Close close : {Close::Invalidate, Close::Destroy, Close::DeleteStoreFile}) {
        SCOPED_TRACE(static_cast<int>(close));
        if (!stack_) stack_ = open(makeModel(), kThresholdPages);
        ASSERT_TRUE(stack_);
        const std::uintmax_t framesBefore = logFrames();
        for (int commit = 0; commit < 100 && logFrames() < framesBefore + kThresholdPages; ++commit)
            commitRows();
        ASSERT_GE(logFrames(), framesBefore + kThresholdPages);
        switch (close) {
            case Close::Invalidate:
                stack_->invalidate();
                break;
            case Close::Destroy:
                stack_.reset();
                break;
            case Close::DeleteStoreFile:
                EXPECT_TRUE(stack_->deleteStoreFile().ok());
                rows_ = 0;
                break;
        }
        runUntilIdle();
        EXPECT_FALSE(processHasOpen(path_)) << "a connection of the closed stack is open";
        EXPECT_FALSE(fnd::files::exists(path_ + "-wal")) << "the last connection to close empties the log";
        stack_ = open(makeModel(), kThresholdPages);
        ASSERT_TRUE(stack_);
        EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), static_cast<std::size_t>(rows_));
        stack_->invalidate();
        stack_.reset();
        runUntilIdle();
    }
}

class ThreadedCheckpointTest : public CheckpointTest {
  protected:
    ThreadedCheckpointTest() : CheckpointTest(vtest::Queues::Threaded) {}
};

// Checkpoints run on their own thread while the background queue commits and the stack closes under
// them; every committed row survives. (TSan: this is the case that mixes the three threads.)
TEST_F(ThreadedCheckpointTest, ClosingWhileCheckpointsRun) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (!stack_) stack_ = open(makeModel(), 1);  // every commit asks for a checkpoint
        ASSERT_TRUE(stack_);
        int saved = 0;
        for (int commit = 0; commit < 8; ++commit) {
            const int first = rows_;
            rows_ += kRowsPerCommit;
            stack_->backgroundSave(
                [this, first](store::Context& ctx) {
                    for (int i = first; i < first + kRowsPerCommit; ++i)
                        addItem(ctx, nullptr, std::to_string(i), i)->setValue("thumbnailsData", kThumbnail);
                },
                [&saved](bool ok, fnd::ErrorPtr) { saved += ok ? 1 : 0; });
        }
        ASSERT_TRUE(loop().runUntil([&] { return saved == 8; }, 30 * kRealTimeScale));
        stack_.reset();
        stack_ = open(makeModel(), 1);
        ASSERT_TRUE(stack_);
        EXPECT_EQ(vtest::okValue(main().count("Item", Predicate())), static_cast<std::size_t>(rows_));
        stack_.reset();
        ASSERT_TRUE(waitUntilQuiet(30));
    }
}

}  // namespace

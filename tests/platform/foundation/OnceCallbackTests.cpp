// fnd::OnceCallback: runs once, is empty afterwards, and a completion dropped unrun is reported.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OnceCallback.h"

namespace {

// The handler set in SetUp captures nothing, so it needs a variable outside the fixture to write
// to. The tests share it, hence the clearing before each one.
std::vector<unsigned> droppedLines;

class OnceCallbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        droppedLines.clear();
        // Setting a handler returns the one it replaces, which TearDown puts back so that later
        // tests do not report into this list.
        previous_ = fnd::setDroppedCallbackHandler(
            [](const fnd::SourceLocation& madeAt) { droppedLines.push_back(madeAt.line()); });
    }
    void TearDown() override { fnd::setDroppedCallbackHandler(previous_); }

  private:
    fnd::DroppedCallbackHandler previous_ = nullptr;
};

TEST_F(OnceCallbackTest, RunsOnceWithMoveOnlyCapturesAndIsEmptyAfter) {
    std::vector<std::string> got;
    auto owned = std::make_unique<std::string>("owned");
    // The captured unique_ptr makes the lambda move-only; std::function would refuse it, as it
    // requires a copyable target.
    fnd::OnceCallback<int, const std::string&> completion = [&got, owned = std::move(owned)](
                                                                int code, const std::string& text) {
        got.push_back(*owned + " " + std::to_string(code) + " " + text);
    };
    ASSERT_TRUE(completion);
    fnd::OnceCallback<int, const std::string&> moved = std::move(completion);
    EXPECT_FALSE(completion);  // NOLINT(bugprone-use-after-move): moving leaves it empty
    std::move(moved).run(200, "ok");
    EXPECT_FALSE(moved);
    std::move(moved).run(500, "again");  // empty: does nothing
    EXPECT_EQ(got, std::vector<std::string>{"owned 200 ok"});
    EXPECT_TRUE(droppedLines.empty());
}

TEST_F(OnceCallbackTest, ReportsACompletionDroppedUnrunButNotOneCancelledOrEmpty) {
    unsigned lostLine = 0;
    {
        // The report must name the line where the callback was made, which is the next one. Keep
        // the two lines adjacent, or the expected number is off.
        lostLine = __LINE__ + 1;
        fnd::OnceCallback<> lost = [] {};
    }
    ASSERT_EQ(droppedLines, std::vector<unsigned>{lostLine});

    {
        fnd::OnceCallback<> cancelled = [] {};
        cancelled.cancel();
        // An empty function makes an empty callback, so there is no completion to lose and its end
        // adds nothing to the list.
        fnd::OnceCallback<> empty = std::function<void()>();
        EXPECT_FALSE(empty);
        fnd::OnceCallback<> ran = [] {};
        std::move(ran)();
    }
    EXPECT_EQ(droppedLines.size(), 1u);

    // Replacing a pending completion by assignment drops the old one.
    fnd::OnceCallback<> pending = [] {};
    // Points back at the declaration above: the report names where the lost callback was made, not
    // where it was overwritten.
    unsigned line = __LINE__ - 1;
    pending = [] {};
    pending.cancel();
    EXPECT_EQ(droppedLines, (std::vector<unsigned>{lostLine, line}));
}

TEST_F(OnceCallbackTest, ACompletionThatStoresItsSuccessorIsNotConfused) {
    // A completion that, while running, replaces the callback it came from (a retry).
    fnd::OnceCallback<int> slot;
    std::vector<int> runs;
    slot = [&](int attempt) {
        runs.push_back(attempt);
        // Assigns to the very slot whose completion is running. Emptying the slot after the call
        // instead of before would wipe out this successor. The first run records 1, the second 2 *
        // 10 = 20.
        slot = [&](int next) { runs.push_back(next * 10); };
    };
    std::move(slot).run(1);
    ASSERT_TRUE(slot);
    std::move(slot).run(2);
    EXPECT_EQ(runs, (std::vector<int>{1, 20}));
    EXPECT_TRUE(droppedLines.empty());
}

}  // namespace

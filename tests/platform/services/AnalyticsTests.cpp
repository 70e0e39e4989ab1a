#include "services/Analytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "ServicesTestSupport.h"
#include "TestSupport.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;

class AnalyticsTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        analytics = svc::Analytics::create();
        recorder = std::make_unique<svc::AnalyticsRecorder>(analytics);
        tracker = analytics->trackerWithTrackingId("UA-12345678-1");
        analytics->setDefaultTracker(tracker);
    }
    void TearDown() override {
        recorder.reset();
        analytics->setTrackUncaughtExceptions(false);
        analytics.reset();
        Fixture::TearDown();
    }

    std::shared_ptr<svc::Analytics> analytics;
    std::unique_ptr<svc::AnalyticsRecorder> recorder;
    std::shared_ptr<svc::Tracker> tracker;
};

TEST_F(AnalyticsTest, HitFieldsOverrideTheTrackersForThatHitOnly) {
    tracker->set(svc::kFieldUserId, "account-guid");
    tracker->set(svc::customDimensionForIndex(1), "User ID");
    tracker->set(svc::kFieldScreenName, "Home");

    auto event = svc::HitBuilder::createEventWithCategory("Menu", "Menu_Home", std::nullopt, std::nullopt);
    event.set("A-1001", svc::kFieldUserId).set("A-1001", svc::customDimensionForIndex(1));
    tracker->send(event.build());
    tracker->send(svc::HitBuilder::createScreenView().build());
    analytics->dispatch();

    auto hits = recorder->hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].fields, (svc::HitFields{{"&t", "event"},
                                              {"&ec", "Menu"},
                                              {"&ea", "Menu_Home"},
                                              {"&uid", "A-1001"},
                                              {"&cd1", "A-1001"},
                                              {"&cd", "Home"},
                                              {"&tid", "UA-12345678-1"}}));
    EXPECT_EQ(hits[1].fields, (svc::HitFields{{"&t", "screenview"},
                                              {"&uid", "account-guid"},
                                              {"&cd1", "User ID"},
                                              {"&cd", "Home"},
                                              {"&tid", "UA-12345678-1"}}));
    EXPECT_EQ(tracker->get(svc::kFieldUserId), "account-guid");
    EXPECT_DOUBLE_EQ(hits[0].time, clock().now());
}

TEST_F(AnalyticsTest, SettingNothingRemovesAField) {
    tracker->set(svc::kFieldUserId, "account-guid");
    tracker->set(svc::kFieldUserId, std::nullopt);
    auto hit = svc::HitBuilder::createEventWithCategory("SignIn", "SignIn_Success", "label", 3);
    hit.set(std::nullopt, svc::kFieldEventLabel);
    tracker->send(hit.build());
    analytics->dispatch();

    ASSERT_EQ(recorder->hits().size(), 1u);
    EXPECT_THAT(recorder->hits()[0].fields, Not(Contains(Key("&uid"))));
    EXPECT_THAT(recorder->hits()[0].fields, Not(Contains(Key("&el"))));
    EXPECT_EQ(recorder->hits()[0].field("&ev"), "3");
}

TEST_F(AnalyticsTest, BuildersSetTheirFields) {
    struct Case {
        svc::HitBuilder builder;
        svc::HitFields expected;
    };
    const Case cases[] = {
        {svc::HitBuilder::createScreenView(), {{"&t", "screenview"}}},
        {svc::HitBuilder::createEventWithCategory("Menu", "Menu_Kids", std::nullopt, std::nullopt),
         {{"&t", "event"}, {"&ec", "Menu"}, {"&ea", "Menu_Kids"}}},
        {svc::HitBuilder::createEventWithCategory("SignIn", "SignIn_RegionChange", "SE", -7),
         {{"&t", "event"}, {"&ec", "SignIn"}, {"&ea", "SignIn_RegionChange"}, {"&el", "SE"}, {"&ev", "-7"}}},
        {svc::HitBuilder::createExceptionWithDescription("bad state", false),
         {{"&t", "exception"}, {"&exd", "bad state"}, {"&exf", "0"}}},
        {svc::HitBuilder::createExceptionWithDescription("boom", true),
         {{"&t", "exception"}, {"&exd", "boom"}, {"&exf", "1"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.builder.build(), c.expected);
}

TEST_F(AnalyticsTest, CustomDimensionNames) {
    EXPECT_EQ(svc::customDimensionForIndex(1), "&cd1");
    EXPECT_EQ(svc::customDimensionForIndex(6), "&cd6");
    EXPECT_EQ(svc::customDimensionForIndex(20), "&cd20");
    // The screen name field is "&cd" itself and never a dimension.
    EXPECT_NE(svc::customDimensionForIndex(0), svc::kFieldScreenName);
}

TEST_F(AnalyticsTest, TrackersAreOnePerTrackingId) {
    EXPECT_EQ(analytics->trackerWithTrackingId("UA-12345678-1"), tracker);
    auto other = analytics->trackerWithTrackingId("UA-87654321-2");
    EXPECT_NE(other, tracker);
    analytics->setDefaultTracker(other);
    EXPECT_EQ(analytics->defaultTracker(), other);
    other->send(svc::HitBuilder::createScreenView().build());
    analytics->dispatch();
    EXPECT_EQ(recorder->hits().at(0).field("&tid"), "UA-87654321-2");
}

TEST_F(AnalyticsTest, DispatchesEveryIntervalOnTheRunLoop) {
    analytics->setDispatchInterval(20);
    tracker->send(svc::HitBuilder::createScreenView().build());
    advance(19.9);
    EXPECT_TRUE(recorder->hits().empty());
    EXPECT_EQ(analytics->queuedHitCount(), 1u);
    advance(0.1);
    EXPECT_EQ(recorder->hits().size(), 1u);
    EXPECT_EQ(analytics->queuedHitCount(), 0u);

    tracker->send(svc::HitBuilder::createScreenView().build());
    tracker->send(svc::HitBuilder::createScreenView().build());
    advance(20);
    EXPECT_EQ(recorder->hits().size(), 3u);

    analytics->setDispatchInterval(0);  // manual only from now on
    tracker->send(svc::HitBuilder::createScreenView().build());
    advance(100);
    EXPECT_EQ(recorder->hits().size(), 3u);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(AnalyticsTest, QueueKeepsTheNewestHits) {
    for (std::size_t i = 0; i < svc::Analytics::kMaxQueuedHits + 5; ++i)
        tracker->send(
            svc::HitBuilder::createEventWithCategory("c", std::to_string(i), std::nullopt, std::nullopt)
                .build());
    EXPECT_EQ(analytics->queuedHitCount(), svc::Analytics::kMaxQueuedHits);
    analytics->dispatch();
    EXPECT_EQ(recorder->hits().front().field("&ea"), "5");
}

TEST_F(AnalyticsTest, HitsFromManyThreadsAreAllDispatched) {
    constexpr int kThreads = 4, kHitsEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kHitsEach; ++i) {
                tracker->set(svc::kFieldScreenName, "Screen");
                tracker->send(svc::HitBuilder::createScreenView().build());
                if (i % 50 == 0) analytics->dispatch();
            }
        });
    for (auto& thread : threads) thread.join();
    analytics->dispatch();
    EXPECT_EQ(recorder->hits().size(), static_cast<std::size_t>(kThreads * kHitsEach));
}

TEST_F(AnalyticsTest, DispatchedHitsAreAppendedToTheDataFolder) {
    tracker->set(svc::kFieldScreenName, "Söktitel \"quoted\"");
    tracker->send(svc::HitBuilder::createScreenView().build());
    analytics->dispatch();
    tracker->send(svc::HitBuilder::createEventWithCategory("Menu", "Menu_Home", std::nullopt, 2).build());
    analytics->dispatch();

    auto lines = svctest::readJSONLines(svctest::dataPath("analytics/hits.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["hit"]["&cd"], "Söktitel \"quoted\"");
    EXPECT_EQ(lines[0]["hit"]["&t"], "screenview");
    EXPECT_EQ(lines[0]["time"], clock().now());
    EXPECT_EQ(lines[1]["hit"]["&ev"], "2");
}

TEST_F(AnalyticsTest, UncaughtExceptionIsSentAndFlushedBeforeTheEnd) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must write into this test's folder
    tracker->set(svc::kFieldUserId, "account-guid");
    analytics->setDispatchInterval(20);
    analytics->setTrackUncaughtExceptions(true);
    tracker->send(svc::HitBuilder::createScreenView().build());
    EXPECT_DEATH(
        {
            try {
                throw std::runtime_error("boom");
            } catch (...) {
                std::terminate();
            }
        },
        "");

    auto lines = svctest::readJSONLines(svctest::dataPath("analytics/hits.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["hit"]["&t"], "screenview");
    EXPECT_EQ(lines[1]["hit"]["&t"], "exception");
    EXPECT_EQ(lines[1]["hit"]["&exd"], "std::runtime_error: boom");
    EXPECT_EQ(lines[1]["hit"]["&exf"], "1");
    EXPECT_EQ(lines[1]["hit"]["&uid"], "account-guid");

    analytics->setTrackUncaughtExceptions(false);
    EXPECT_FALSE(analytics->trackUncaughtExceptions());
}

}  // namespace

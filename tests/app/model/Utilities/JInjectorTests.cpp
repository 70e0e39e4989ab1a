// The service locator: on-demand creation, registration, the not-injectable error, and lookups from
// other threads while the main thread re-registers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Utilities/JInjector.h"

namespace {

// Derives from JInjectable, so the injector can build it on demand. The counters are static
// because the test never holds the constructor call itself, and atomic because a reader thread may
// be the one that triggers creation.
struct Injectable : JInjectable {
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> awoken{0};
    Injectable() { ++made; }
    void awakeFromInitialization() override { ++awoken; }
};

// Has no JInjectable base, so a lookup succeeds only after an object has been registered.
struct Plain {
    int value = 0;
};

class JInjectorTest : public ::testing::Test {
  protected:
    // The injector outlives each test, so an instance left in its table would be returned without
    // a new construction and the counts would stay at 0 instead of 1.
    void SetUp() override {
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        Injectable::made = 0;
        Injectable::awoken = 0;
    }
    void TearDown() override { JInjector::defaultInjector()->removeAllObjectsForTesting(); }
    std::shared_ptr<JInjector> injector_ = JInjector::defaultInjector();
};

TEST_F(JInjectorTest, DefaultInjectorIsOneObject) {
    EXPECT_EQ(JInjector::defaultInjector(), injector_);
}

TEST_F(JInjectorTest, InjectableIsCreatedOnceAndAwoken) {
    auto first = injector_->objectForClass<Injectable>();
    auto second = injector_->objectForClass<Injectable>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Injectable::made, 1);
    EXPECT_EQ(Injectable::awoken, 1);
    EXPECT_EQ(JInjector::classNameOf<Injectable>(), "(anonymous namespace)::Injectable");
}

TEST_F(JInjectorTest, RegisteredObjectIsReturnedAndReplaced) {
    auto one = std::make_shared<Plain>(Plain{1});
    injector_->setObjectForClass<Plain>(one);
    EXPECT_EQ(injector_->objectForClass<Plain>(), one);
    auto two = std::make_shared<Plain>(Plain{2});
    injector_->setObjectForClass<Plain>(two);
    EXPECT_EQ(injector_->objectForClass<Plain>()->value, 2);
    EXPECT_EQ(one->value, 1);  // the earlier holder keeps its object
    EXPECT_THROW(injector_->setObjectForClass<Plain>(nullptr), std::invalid_argument);
}

TEST_F(JInjectorTest, UnregisteredPlainClassThrowsAndLeavesTheTableUnchanged) {
    try {
        injector_->objectForClass<Plain>();
        // FAIL returns from the test, so the table check at the end is reached only through the
        // catch.
        FAIL() << "no exception";
    } catch (const JInjectorClassNotInjectableException& e) {
        EXPECT_STREQ(e.name(), "JInjectorClassNotInjectableException");
        EXPECT_STREQ(e.what(), "Class is not injectable");
    }
    EXPECT_FALSE(injector_->hasObjectForClass<Plain>());
}

TEST_F(JInjectorTest, LookupsFromOtherThreadsWhileTheMainThreadReRegisters) {
    // Plain must be registered before the readers start: a lookup without it throws, and an
    // exception leaving a thread function terminates the process.
    injector_->setObjectForClass<Plain>(std::make_shared<Plain>(Plain{0}));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                auto plain = injector_->objectForClass<Plain>();
                // Registered values run from 0 to 2000, so a negative one can't come from a valid
                // object.
                if (!plain || plain->value < 0) ++bad;
                auto shared = injector_->objectForClass<Injectable>();
                if (!shared) ++bad;
            }
        });
    }
    for (int i = 1; i <= 2000; ++i) injector_->setObjectForClass<Plain>(std::make_shared<Plain>(Plain{i}));
    // The readers loop until this is set, so joining first would hang.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(bad, 0);
    // The last pass registers 2000, and no later call replaces it.
    EXPECT_EQ(injector_->objectForClass<Plain>()->value, 2000);
    // Racing first lookups still hand everyone the same instance.
    EXPECT_EQ(injector_->objectForClass<Injectable>(), injector_->objectForClass<Injectable>());
}

}  // namespace

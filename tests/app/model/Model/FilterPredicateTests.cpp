// The Family filter of item fetches: the same rows for unsaved items (evaluated in memory) and for
// stored ones (evaluated in SQL), for every profile, with and without the Family section's label.
#include <gmock/gmock.h>

#include <set>

#include "ClassificationTestSupport.h"
#include "Model/VLItem+Classification.h"

using namespace classtest;

namespace {

class FilterPredicateTest : public classtest::Fixture {
  protected:
    std::set<std::string> filtered() {
        // The lockable item is a row too; leave it out.
        auto predicate = VLItemClassification::filterPredicate() && store::Key("guid") != "family";
        std::set<std::string> guids;
        for (const auto& item : vtest::okValue(VLItem::fetch(context(), predicate)))
            guids.insert(item->guid());
        return guids;
    }
};

TEST_F(FilterPredicateTest, SameRowsInMemoryAndInSQLForEveryProfile) {
    struct Row {
        const char* guid;
        fnd::Value keywords;
        fnd::Value category;
    };
    const Row rows[] = {
        {"k1", "kids", {}},
        {"k2", "Kids_Display, shelf", "Movies"},
        {"k3", "kïds_show", {}},  // accents are ignored
        {"c1", {}, "Barn_Filmer"},
        {"c2", "drama", "barn_serier"},  // the category prefix ignores case
        {"c3", "drama", "BarnX"},        // "_" in the label is a plain character
        {"n1", {}, {}},
        {"n2", "drama", "Filmer/Barn_"},
        {"n3", "", ""},
        {"n4", "kid", "Barn"},
    };
    std::set<std::string> all;
    for (const auto& row : rows) {
        makeItem({{"itemID", std::string("C-") + row.guid},
                  {"guid", row.guid},
                  {"keywords", row.keywords},
                  {"category", row.category}});
        all.insert(row.guid);
    }
    setLockableLabel("Barn_");
    auto lockable = VLAppEnvironment::current().lockableItem();

    const std::set<std::string> kidsByKeywords{"k1", "k2", "k3"};
    const std::set<std::string> kidsWithLabel{"k1", "k2", "k3", "c1", "c2"};
    auto others = [&](const std::set<std::string>& kids) {
        std::set<std::string> rest;
        for (const auto& guid : all) {
            if (!kids.count(guid)) rest.insert(guid);
        }
        return rest;
    };
    struct Case {
        ProfileType profile;
        bool withLockable;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {ProfileType::None, true, kidsWithLabel},
        {ProfileType::Kids, true, kidsWithLabel},
        {ProfileType::Adult, true, others(kidsWithLabel)},
        {ProfileType::None, false, kidsByKeywords},
        {ProfileType::Kids, false, kidsByKeywords},
        {ProfileType::Adult, false, others(kidsByKeywords)},
    };
    auto runCases = [&](const char* where) {
        for (const auto& c : cases) {
            ProfileManager::setActiveProfile(c.profile);
            VLAppEnvironment::current().setLockableItem(c.withLockable ? lockable : nullptr);
            EXPECT_EQ(filtered(), c.expected) << where << ": profile " << static_cast<int>(c.profile)
                                              << (c.withLockable ? " with label" : "");
        }
    };
    runCases("in memory");
    ASSERT_TRUE(context().save().ok());
    ASSERT_FALSE(context().hasChanges());
    runCases("in SQL");
}

}  // namespace

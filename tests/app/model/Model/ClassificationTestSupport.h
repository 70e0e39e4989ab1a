#pragma once
// Shared set-up of the classification, profile and analytics tests: a fresh catalogue store, empty
// user defaults, a phone idiom, no lockable item and an empty bookmark cache; and helpers that build
// items with their archived media lists.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "API/VLDiscriminator.h"
#include "AppTestSupport.h"
#include "Model/ProfileManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Utilities/VLAppEnvironment.h"
#include "app/model/Model/ModelTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "foundation/Packed.h"
#include "foundation/UserDefaults.h"
#include "store/Context.h"

namespace classtest {

// One constant for both support headers, so tests using both namespaces see a single name.
using modeltest::kLanguage;

// The media value as the store keeps it (packed).
inline fnd::Value archived(const fnd::Value& value) {
    auto data = fnd::packed::pack(value);
    EXPECT_TRUE(data.has_value());
    return data ? fnd::Value(std::move(*data)) : fnd::Value();
}

// A "media:thumbnail" dictionary; an absent profile is left out.
inline fnd::Value thumbnail(const fnd::Value& profile, const std::string& url) {
    fnd::Dictionary d{{"url", url}};
    if (!profile.isAbsent()) d.set("profile", profile);
    return fnd::Value(std::move(d));
}

// A "media:content" dictionary; absent values are left out.
inline fnd::Value content(const fnd::Value& medium, const fnd::Value& profile, const std::string& url,
                          const fnd::Value& duration = {}) {
    fnd::Dictionary d{{"url", url}};
    if (!medium.isAbsent()) d.set("medium", medium);
    if (!profile.isAbsent()) d.set("profile", profile);
    if (!duration.isAbsent()) d.set("duration", duration);
    return fnd::Value(std::move(d));
}

inline fnd::Value group(fnd::Array contents, fnd::Array thumbnails = {}) {
    return fnd::Value::dictionary(
        {{"content", fnd::Value(std::move(contents))}, {"thumbnails", fnd::Value(std::move(thumbnails))}});
}

class Fixture : public vtest::AppFixture {
  protected:
    void SetUp() override {
        vtest::AppFixture::SetUp();
        fnd::UserDefaults::standard().reloadFromDisk();
        fnd::Locale::setPreferredLanguagesForTesting({kLanguage});
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
        VLSharedBookmarkCache::sharedCache()->resetCache();
        VLAppEnvironment::current().forgetAppDelegates();
        VLAppEnvironment::current().setDiscriminator(nullptr);
        VLAppEnvironment::current().setLaunchProfile(std::nullopt);
        auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
        ASSERT_TRUE(made.ok()) << made.error()->description();
        service_ = *made;
    }

    void TearDown() override {
        if (service_) service_->invalidate();
        service_.reset();
        VLAppEnvironment::current().forgetAppDelegates();
        VLAppEnvironment::current().setDiscriminator(nullptr);
        VLAppEnvironment::current().setLaunchProfile(std::nullopt);
        VLSharedBookmarkCache::sharedCache()->resetCache();
        fnd::Device::current().resetForTesting();
        fnd::Locale::setPreferredLanguagesForTesting({});
        vtest::AppFixture::TearDown();
    }

    store::Context& context() { return *service_->mainContext(); }

    // An unsaved item with these attribute values (media attributes already archived).
    std::shared_ptr<VLItem> makeItem(const fnd::Dictionary& attributes) {
        auto item = VLItem::insertInManagedObjectContext(context());
        for (const auto& [key, value] : attributes) item->setValue(key, value);
        return item;
    }

    // Makes the item the Family section's root-menu item.
    void setLockableLabel(const std::string& label) {
        auto lockable = makeItem({{"itemID", "ROOT-family" + std::to_string(++lockableCount_)},
                                  {"guid", "family"},
                                  {"analyticsLabel", label}});
        VLAppEnvironment::current().setLockableItem(lockable);
    }

    std::shared_ptr<VLCoreDataService> service_;
    int lockableCount_ = 0;
};

}  // namespace classtest

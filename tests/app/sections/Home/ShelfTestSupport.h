#pragma once
// A catalogue store with fresh channels of the current language, for the shelf rows and pages: items
// made with keywords, placed in a channel in order, on a phone unless a test turns it into a tablet.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Root/VLAppDelegate.h"
#include "TestSupport.h"
#include "Utilities/JInjector.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Date.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "store/Context.h"
#include "ui/Application.h"

namespace shelftest {

inline constexpr const char* kLanguage = "sv-SE";

class ShelfStoreFixture : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        ui::Application::shared().resetForTesting();
        VLAppEnvironment::current().forgetAppDelegates();
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::phone375x667());
        VLAppDelegate::registerNibs();
        fnd::Locale::setPreferredLanguagesForTesting({kLanguage});
        // The spare application delegate serves the root-menu items; made first, so that the store
        // below is the one registered.
        VLAppDelegate::sharedAppDelegate();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
        ASSERT_TRUE(made.ok()) << made.error()->description();
        service_ = *made;
        JInjector::defaultInjector()->setObjectForClass(service_);
    }
    void TearDown() override {
        if (service_) service_->invalidate();
        service_.reset();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        fnd::Locale::setPreferredLanguagesForTesting({});
        VLAppEnvironment::current().forgetAppDelegates();
        ui::Application::shared().resetForTesting();
        fnd::Device::current().resetForTesting();
        Fixture::TearDown();
    }

    store::Context& context() { return *service_->mainContext(); }

    std::shared_ptr<VLItem> item(const std::string& guid, const std::string& keywords = "") {
        auto made = VLItem::insertInManagedObjectContext(context());
        made->setGuid(guid);
        made->setTitle("Title " + guid);
        made->setKeywords(keywords);
        made->setValue(VLItemAttributes::link, "browse/" + guid);
        made->setValue(VLItemAttributes::navigationalGUID, guid);
        made->setValue(VLItemAttributes::analyticsLabel, "Label " + guid);
        return made;
    }
    // A channel stored under the current language, fresh for an hour, holding the items in order.
    std::shared_ptr<VLChannel> channel(const std::string& guid,
                                       const std::vector<std::shared_ptr<VLItem>>& items) {
        auto made = VLChannel::insertInManagedObjectContext(context());
        made->setValue(VLChannelAttributes::guid, guid);
        made->setValue(VLChannelAttributes::channelID, guid);
        made->setValue(VLChannelAttributes::userLanguage, std::string(kLanguage));
        made->setTtlExpiration(fnd::Date::now().addingTimeInterval(3600));
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i]->setIndexInChannel(static_cast<std::int32_t>(i));
        made->setItems(items);
        EXPECT_TRUE(context().save().ok());
        return made;
    }
    // n items "<prefix>0" ... in a channel named after the shelf.
    std::vector<std::shared_ptr<VLItem>> fill(const std::string& shelfGuid, std::size_t n,
                                              const std::string& prefix) {
        std::vector<std::shared_ptr<VLItem>> items;
        for (std::size_t i = 0; i < n; ++i) items.push_back(item(prefix + std::to_string(i)));
        channel(shelfGuid, items);
        return items;
    }
    void save() { ASSERT_TRUE(context().save().ok()); }

    std::shared_ptr<VLCoreDataService> service_;
};

}  // namespace shelftest

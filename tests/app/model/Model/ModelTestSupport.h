/*
 * Takes feed XML through parsing, mapping and a background import into a real store, and reads the
 * resulting models back from the main context. A test wraps its channel body with feed and hands
 * it to importFeed, which maps the page, saves it and returns once the queues are idle; channel
 * and item then fetch by guid. The injector, the bookmark cache and the preferred languages are
 * shared state, so they are reset both before and after each test. A derived fixture must run this
 * SetUp before it imports or fetches anything.
 */
#pragma once
// Shared set-up of the catalogue model tests: a fresh store registered in the injector, a fixed
// preferred language, and helpers to map and import feed XML.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "AppTestSupport.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "Utilities/JInjector.h"
#include "foundation/Locale.h"
#include "store/Context.h"
#include "xml/Document.h"

namespace modeltest {

// A fixed language keeps results that depend on it the same on every machine.
inline constexpr const char* kLanguage = "sv-SE";

// A feed document with the namespaces declared on its root.
inline std::string feed(std::string_view channelBody) {
    // The body is inserted as it stands, so callers must pass well-formed XML with special
    // characters already escaped.
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       R"(<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/" )"
                       R"(xmlns:tessaro="http://tessaro.example/rss"><channel>)") +
           std::string(channelBody) + "</channel></rss>";
}

// A parse error is recorded as a test failure and null is returned, so callers must check the
// result.
inline std::shared_ptr<xml::Document> parse(std::string_view text) {
    auto parsed = xml::Document::parse(text);
    EXPECT_TRUE(parsed.ok()) << (parsed.error() ? parsed.error()->description() : "");
    return parsed.valueOr(nullptr);
}

// The channel dictionary of a feed document, calculated values included.
inline fnd::Value mapPage(std::string_view text) {
    auto document = parse(text);
    if (!document) return {};
    auto page = VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(document->documentNode());
    EXPECT_TRUE(page.ok()) << page.error()->description();
    return page.valueOr(fnd::Value());
}

class StoreFixture : public vtest::AppFixture {
  protected:
    explicit StoreFixture(vtest::Queues queues = vtest::Queues::Deterministic) : vtest::AppFixture(queues) {}

    void SetUp() override {
        vtest::AppFixture::SetUp();
        fnd::Locale::setPreferredLanguagesForTesting({kLanguage});
        VLSharedBookmarkCache::sharedCache()->resetCache();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
        // Fatal, because the result is dereferenced on the next line.
        ASSERT_TRUE(made.ok()) << made.error()->description();
        service_ = *made;
        JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
    }

    void TearDown() override {
        // TearDown also runs when SetUp failed, and then there may be no service.
        if (service_) service_->invalidate();
        service_.reset();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        VLSharedBookmarkCache::sharedCache()->resetCache();
        fnd::Locale::setPreferredLanguagesForTesting({});
        vtest::AppFixture::TearDown();
    }

    store::Context& main() { return *service_->mainContext(); }

    // Upserts the page in the background context and waits for the merge into the main context.
    void importPage(const fnd::Value& page) {
        bool done = false;
        service_->backgroundSave(
            [page](store::Context& context) { VLChannel::createFromJSON(page, context); },
            [&](bool, fnd::ErrorPtr error) {
                // The streamed text is evaluated only when the check fails, so a null error is
                // never dereferenced.
                EXPECT_FALSE(error) << error->description();
                done = true;
            });
        runUntilIdle();
        // Catches a completion that never ran. It captures this local by reference, so it must
        // have run before the function returns.
        ASSERT_TRUE(done);
    }
    void importFeed(std::string_view text) { importPage(mapPage(text)); }

    std::shared_ptr<VLChannel> channel(const std::string& guid) {
        return vtest::okValue(VLChannel::fetchFirstByAttribute(main(), VLChannelAttributes::guid, guid));
    }
    // Looked up by an ID built from both guids, not by the item's guid alone. The result is null
    // when there is no such item.
    std::shared_ptr<VLItem> item(const std::string& channelGUID, const std::string& guid) {
        return vtest::okValue(VLItem::fetchFirstByAttribute(main(), VLItemAttributes::itemID,
                                                            VLItem::itemIDFor(channelGUID, guid)));
    }

    std::shared_ptr<VLCoreDataService> service_;
};

}  // namespace modeltest

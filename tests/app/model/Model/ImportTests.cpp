// The catalogue page import and the search import on hand-made replies, with deterministic queues:
// the global queue, the store's background queue and the main queue all run on the test's loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "API/VLStreamingSessionResponse.h"
#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "app/model/API/ApiTestSupport.h"
#include "foundation/Files.h"
#include "foundation/Queues.h"
#include "store/Context.h"
#include "store/Predicate.h"

namespace {

using apitest::ClientFixture;
using apitest::Outcome;
using apitest::parseXML;

constexpr const char* kRoot =
    R"(<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/" xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0">)";

// A page of channel `guid` with one item per guid ("" for an item without a guid element).
std::string feedPage(const std::string& guid, const std::vector<std::string>& itemGuids,
                     const std::string& title = "Folder", const std::string& total = "100") {
    std::string xml = std::string(kRoot) + "<channel>";
    if (!guid.empty()) xml += "<guid>" + guid + "</guid>";
    xml +=
        "<title>" + title + "</title><ttl>15</ttl><tessaro:totalResults>" + total + "</tessaro:totalResults>";
    for (const auto& item : itemGuids) {
        xml += "<item>";
        if (!item.empty()) xml += "<guid>" + item + "</guid>";
        xml += "<title>Title " + item + "</title><tessaro:itemType>media</tessaro:itemType></item>";
    }
    return xml + "</channel></rss>";
}

class ImportTest : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();
        ASSERT_TRUE(VLCoreDataService::registerNewService().ok());
    }

    Outcome import(const std::string& xml, std::optional<std::uint64_t> offset, bool clear) {
        Outcome outcome;
        VLHTTPClient::handleXMLResponse(fnd::Value(parseXML(xml)), offset, clear, outcome.completion());
        runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    Outcome search(const std::string& xml) {
        Outcome outcome;
        VLHTTPClient::searchOnSuccess(outcome.completion())(nullptr, fnd::Value(parseXML(xml)));
        runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    std::shared_ptr<VLCoreDataService> service() { return VLCoreDataService::registeredService(); }

    // guid -> indexInChannel of the items attached to the channel, by indexInChannel.
    std::vector<std::pair<std::string, int>> attached(const std::string& channelGUID) {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& item : vtest::okValue(VLItem::fetch(*service()->mainContext(),
                                                             store::Key("channel.guid") == channelGUID,
                                                             {{.keyPath = "indexInChannel"}})))
            rows.emplace_back(item->guid(), item->indexInChannel().value_or(-1));
        return rows;
    }
};

TEST_F(ImportTest, APageBecomesAStoredChannelWithItsItemsNumberedFromTheOffset) {
    Outcome first = import(feedPage("folder", {"a", "b", "c"}), std::nullopt, false);
    EXPECT_FALSE(first.error);
    auto channel = first.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->guid(), "folder");
    EXPECT_EQ(channel->itemsCount(), 3u);
    EXPECT_EQ(attached("folder"), (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}, {"c", 2}}));

    import(feedPage("folder", {"d", "e"}), 30, false);
    EXPECT_EQ(attached("folder"),
              (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}, {"c", 2}, {"d", 30}, {"e", 31}}));
}

TEST_F(ImportTest, AFirstPageWithClearExistingDetachesTheItemsMissingFromIt) {
    import(feedPage("folder", {"a", "b", "c"}), 0, false);
    Outcome outcome = import(feedPage("folder", {"c", "d"}), 0, true);
    ASSERT_TRUE(outcome.resultAs<VLChannel>());
    EXPECT_EQ(attached("folder"), (std::vector<std::pair<std::string, int>>{{"c", 0}, {"d", 1}}));
    // Detached items stay in the store without a channel.
    for (const char* guid : {"a", "b"}) {
        auto item = vtest::okValue(
            VLItem::fetchFirstByAttribute(*service()->mainContext(), VLItemAttributes::guid, guid));
        ASSERT_TRUE(item) << guid;
        EXPECT_FALSE(item->channel()) << guid;
    }
    // Another channel's items are left alone.
    import(feedPage("other", {"a"}), 0, false);
    import(feedPage("folder", {"d"}), 0, true);
    EXPECT_EQ(attached("other"), (std::vector<std::pair<std::string, int>>{{"a", 0}}));
}

TEST_F(ImportTest, ClearExistingWithAPageWhoseItemsHaveNoGuidDetachesEveryItem) {
    import(feedPage("folder", {"a", "b"}), 0, false);
    Outcome outcome = import(feedPage("folder", {"", ""}), 0, true);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.resultAs<VLChannel>());
    EXPECT_TRUE(attached("folder").empty());
}

TEST_F(ImportTest, RepliesWithoutAStorableChannel) {
    auto document = [](const char* xml) { return parseXML(xml); };
    struct Case {
        const char* name;
        fnd::Value reply;
        std::optional<std::pair<std::string, int>> error;  // domain, code
        bool documentResult;
    } cases[] = {
        {"not XML", fnd::Value(), std::nullopt, false},
        {"a string", fnd::Value("<rss/>"), std::nullopt, false},
        {"TS1005",
         fnd::Value(document("<result><status>failure</status><errorCode>TS1005</errorCode></result>")),
         std::pair<std::string, int>{kVLServiceErrorDomain, 1005}, true},
        {"TS1009", fnd::Value(document("<result><errorCode>TS1009</errorCode></result>")),
         std::pair<std::string, int>{kVLServiceErrorDomain, 1009}, true},
        {"TS2002",
         fnd::Value(document("<result><errorCode>TS2002</errorCode><userMessage>Pay</userMessage></result>")),
         std::pair<std::string, int>{kVLServiceErrorDomain, 2002}, true},
        {"code without digits", fnd::Value(document("<result><errorCode>TSX</errorCode></result>")),
         std::pair<std::string, int>{kVLServiceErrorDomain, 0}, true},
        {"no code", fnd::Value(document("<result><status>success</status></result>")), std::nullopt, true},
        // A feed page whose channel has no guid: a parse error, so the screen does not wait for ever.
        {"channel without guid", fnd::Value(document(feedPage("", {"a"}).c_str())),
         std::pair<std::string, int>{kVLHTTPClientErrorDomain, 0}, true},
        {"channel with an empty guid",
         fnd::Value(document(
             (std::string(kRoot) + "<channel><guid></guid><item><guid>a</guid></item></channel></rss>")
                 .c_str())),
         std::pair<std::string, int>{kVLHTTPClientErrorDomain, 0}, true},
    };
    for (auto& c : cases) {
        Outcome outcome;
        VLHTTPClient::handleXMLResponse(c.reply, 0, true, outcome.completion());
        runUntilIdle();
        ASSERT_EQ(outcome.calls, 1) << c.name;
        if (c.error) {
            ASSERT_TRUE(outcome.error) << c.name;
            EXPECT_EQ(outcome.error->domain(), c.error->first) << c.name;
            EXPECT_EQ(outcome.error->code(), c.error->second) << c.name;
        } else {
            EXPECT_FALSE(outcome.error) << c.name;
        }
        EXPECT_EQ(outcome.result != nullptr, c.documentResult) << c.name;
        if (c.documentResult) {
            EXPECT_TRUE(outcome.resultAs<xml::Document>()) << c.name;
        }
    }
    EXPECT_TRUE(vtest::okValue(VLChannel::fetch(*service()->mainContext(), store::Predicate())).empty())
        << "nothing stored";
}

TEST_F(ImportTest, AnImportQueuedBeforeAStoreRestartNeverWritesIntoTheNewStore) {
    auto before = service();
    Outcome outcome;
    VLHTTPClient::handleXMLResponse(fnd::Value(parseXML(feedPage("folder", {"a"}))), 0, false,
                                    outcome.completion());
    // A sign-in reply restarts the store before the queued import runs.
    ASSERT_TRUE(VLCoreDataService::restartRegisteredService().ok());
    ASSERT_NE(service(), before);
    runUntilIdle();

    ASSERT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.error) << "the old store's error";
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(vtest::okValue(VLChannel::fetch(*service()->mainContext(), store::Predicate())).empty());
    EXPECT_TRUE(vtest::okValue(VLItem::fetch(*service()->mainContext(), store::Predicate())).empty());

    // The new store takes later imports.
    Outcome later = import(feedPage("folder", {"a"}), 0, false);
    EXPECT_FALSE(later.error);
    EXPECT_TRUE(later.resultAs<VLChannel>());
}

// A catalogue reply arrives on the store's queue of the store registered when it was asked for: it is
// saved from there, or, when that store was restarted meanwhile, in the store that replaced it.
TEST_F(ImportTest, AReplyOnTheStoresQueueIsStoredThereOrInTheStoreThatReplacedIt) {
    auto importOnQueue = [](std::shared_ptr<VLCoreDataService> target, fnd::Value reply, Outcome& outcome) {
        target->backgroundQueue()->async([target, reply = std::move(reply),
                                          completion = outcome.completion()]() mutable {
            VLHTTPClient::importReplyOnStoreQueue(std::move(target), reply, 5, false, std::move(completion));
        });
    };
    Outcome stored;
    importOnQueue(service(), fnd::Value(parseXML(feedPage("folder", {"a", "b"}))), stored);
    runUntilIdle();
    ASSERT_EQ(stored.calls, 1);
    EXPECT_FALSE(stored.error);
    EXPECT_TRUE(stored.resultAs<VLChannel>());
    EXPECT_EQ(attached("folder"), (std::vector<std::pair<std::string, int>>{{"a", 5}, {"b", 6}}));

    auto before = service();
    ASSERT_TRUE(VLCoreDataService::restartRegisteredService().ok());
    Outcome moved;
    importOnQueue(before, fnd::Value(parseXML(feedPage("other", {"c"}))), moved);
    runUntilIdle();
    ASSERT_EQ(moved.calls, 1);
    EXPECT_FALSE(moved.error) << moved.error->description();
    ASSERT_TRUE(moved.resultAs<VLChannel>());
    EXPECT_EQ(attached("other"), (std::vector<std::pair<std::string, int>>{{"c", 5}}));

    Outcome notXML;
    importOnQueue(service(), fnd::Value("not a document"), notXML);
    runUntilIdle();
    ASSERT_EQ(notXML.calls, 1);
    EXPECT_FALSE(notXML.error);
    EXPECT_FALSE(notXML.result);
}

TEST_F(ImportTest, AMissingCompletionStillStoresThePage) {
    VLHTTPClient::handleXMLResponse(fnd::Value(parseXML(feedPage("folder", {"a", "b"}))), 0, false, nullptr);
    runUntilIdle();
    EXPECT_EQ(attached("folder").size(), 2u);
}

TEST_F(ImportTest, SearchStoresANewChannelThenRefillsItKeepingItsAttributes) {
    Outcome first = search(feedPage("search", {"a", "b", "c", "d", "e"}, "Search", "5"));
    EXPECT_FALSE(first.error);
    auto channel = first.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->itemsCount(), 5u);
    EXPECT_EQ(channel->totalResults(), 5);

    Outcome second = search(feedPage("search", {"f", "c", "g"}, "Other title", "3"));
    EXPECT_FALSE(second.error);
    channel = second.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    std::vector<std::string> guids;
    for (const auto& item : channel->items()) guids.push_back(item->guid());
    EXPECT_EQ(guids, (std::vector<std::string>{"f", "c", "g"}));
    EXPECT_EQ(channel->totalResults(), 5) << "the first reply's attributes stay";
    EXPECT_EQ(channel->title(), "Search");
    auto dropped =
        vtest::okValue(VLItem::fetchFirstByAttribute(*service()->mainContext(), VLItemAttributes::guid, "a"));
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->channel());
}

TEST_F(ImportTest, SearchRepliesWithoutAStorableChannel) {
    Outcome notXML;
    VLHTTPClient::searchOnSuccess(notXML.completion())(nullptr, fnd::Value());
    EXPECT_EQ(notXML.calls, 1) << "at once";
    EXPECT_FALSE(notXML.error);
    EXPECT_FALSE(notXML.result);

    Outcome errorDocument = search("<result><errorCode>TS1009</errorCode></result>");
    EXPECT_FALSE(errorDocument.error) << "no error document is read on this path";
    EXPECT_TRUE(errorDocument.resultAs<xml::Document>());

    Outcome noGuid = search(feedPage("", {"a"}));
    ASSERT_TRUE(noGuid.error);
    EXPECT_TRUE(noGuid.error->is(kVLHTTPClientErrorDomain, 0));
    EXPECT_TRUE(noGuid.resultAs<xml::Document>());
}

TEST_F(ImportTest, AStoreThatCouldNotBeOpenedFailsEveryImportWithItsError) {
    // The store's folder cannot be made: a file stands where it should be.
    const std::string blocker = fnd::files::join(fnd::files::dataFolder(), "not-a-folder");
    ASSERT_TRUE(fnd::files::createDirectories(fnd::files::dataFolder()));
    ASSERT_TRUE(fnd::files::writeAtomically(blocker, "x"));
    auto configuration = VLCoreDataService::defaultConfiguration();
    configuration.storePath = fnd::files::join(blocker, "VantorLumeno.sqlite");
    auto broken = std::make_shared<VLCoreDataService>(configuration);
    auto opened = broken->open();
    ASSERT_FALSE(opened.ok());
    const fnd::ErrorPtr openError = opened.error();
    ASSERT_FALSE(broken->mainContext());
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(broken);

    for (bool clear : {false, true}) {
        Outcome page = import(feedPage("folder", {"a", "b"}), 0, clear);
        EXPECT_EQ(page.error, openError);
        EXPECT_FALSE(page.result);
    }
    Outcome found = search(feedPage("search", {"a"}, "Search", "1"));
    EXPECT_EQ(found.error, openError);
    EXPECT_FALSE(found.result);

    auto reply =
        parseXML(std::string(R"(<result xmlns:media="http://search.yahoo.com/mrss/" )") +
                 R"(xmlns:tessaro="http://xmlns.tessaro.example/feed/1.0"><status>success</status>)" +
                 R"(<rss version="2.0"><channel><guid>next-a</guid><title>Up Next</title>)" +
                 "<item><guid>b</guid><title>B</title></item></channel></rss></result>");
    auto session = VLStreamingSessionResponse::fromXMLNode(reply->documentNode());
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), openError);

    bool saved = true;
    fnd::ErrorPtr saveError;
    broken->backgroundSave([](store::Context&) { ADD_FAILURE() << "no context to run in"; },
                           [&](bool s, fnd::ErrorPtr e) {
                               saved = s;
                               saveError = e;
                           });
    runUntilIdle();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saveError, openError);
}

}  // namespace

// Catalogue pages from the local back end, imported into the store, over TLS.
#include <gtest/gtest.h>

#include "Model/VLChannel.h"
#include "Model/VLDataManager.h"
#include "Model/VLItem.h"
#include "app/model/API/ApiTestSupport.h"
#include "store/Context.h"
#include "store/Predicate.h"

namespace {

using apitest::BackendFixture;
using apitest::Outcome;
using vantor::backend::FaultMode;

class ImportEndToEndTest : public BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        ASSERT_TRUE(VLCoreDataService::registerNewService().ok());
        client_ = signedInClient();
    }

    // One page of a folder, imported with its offset; the completion also sees what the main context
    // holds at that moment.
    Outcome page(const std::string& path, std::uint64_t offset, bool clear) {
        Outcome outcome;
        auto completion = outcome.completion();
        VLHTTPClient::Success success = [&, completion, offset, clear](const auto&,
                                                                       const fnd::Value& object) {
            if (auto document = std::dynamic_pointer_cast<xml::Document>(object.asObject()))
                lastPageGuids_ = itemGuids(*document);
            VLHTTPClient::handleXMLResponse(object, offset, clear, [&, completion](auto error, auto result) {
                auto channel = std::dynamic_pointer_cast<VLChannel>(result);
                storedWhenCompleted_ = channel ? attached(channel->guid()).size() : 0;
                completion(error, result);
            });
        };
        client_->getPath(path, fnd::Dictionary{{"offset", offset}, {"max", 30}}, false, success,
                         client_->onFailure(completion));
        EXPECT_TRUE(wait(outcome));
        return outcome;
    }

    static std::vector<std::string> itemGuids(const xml::Document& document) {
        std::vector<std::string> guids;
        for (const auto& guid : document.documentNode().select("./rss/channel/item/guid"))
            guids.push_back(guid.stringValue());
        return guids;
    }

    std::vector<std::shared_ptr<VLItem>> attached(const std::string& channelGUID) {
        return vtest::okValue(VLItem::fetch(*VLCoreDataService::registeredService()->mainContext(),
                                            store::Key("channel.guid") == channelGUID,
                                            {{.keyPath = "indexInChannel"}}));
    }

    std::shared_ptr<VLHTTPClient> client_;
    std::vector<std::string> lastPageGuids_;
    std::size_t storedWhenCompleted_ = 0;
};

TEST_F(ImportEndToEndTest, APageBecomesAStoredChannelWithOrderedItemsBeforeTheCompletion) {
    Outcome outcome = page("browse/movies-archive", 30, false);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    auto channel = outcome.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->guid(), "movies-archive");
    EXPECT_EQ(channel->title(), "Film Archive");
    EXPECT_EQ(channel->totalResults(), 75);
    EXPECT_EQ(channel->userLanguage(), "sv-SE");
    EXPECT_TRUE(channel->isFresh());
    EXPECT_EQ(storedWhenCompleted_, 30u) << "the merge lands before the completion";

    ASSERT_EQ(lastPageGuids_.size(), 30u);
    auto items = attached("movies-archive");
    ASSERT_EQ(items.size(), 30u);
    for (std::size_t p = 0; p < items.size(); ++p) {
        EXPECT_EQ(items[p]->guid(), lastPageGuids_[p]);
        EXPECT_EQ(items[p]->indexInChannel(), static_cast<int>(30 + p));
        EXPECT_EQ(items[p]->itemID(), "movies-archive-" + lastPageGuids_[p]);
    }
}

TEST_F(ImportEndToEndTest, AFirstPageWithClearExistingDetachesTheItemsOfLaterPages) {
    page("browse/movies-archive", 30, false);
    const std::vector<std::string> secondPage = lastPageGuids_;
    page("browse/movies-archive", 0, true);
    const std::vector<std::string> firstPage = lastPageGuids_;

    auto items = attached("movies-archive");
    ASSERT_EQ(items.size(), 30u);
    for (std::size_t p = 0; p < items.size(); ++p) {
        EXPECT_EQ(items[p]->guid(), firstPage[p]);
        EXPECT_EQ(items[p]->indexInChannel(), static_cast<int>(p));
    }
    auto context = VLCoreDataService::registeredService()->mainContext();
    for (const auto& guid : secondPage) {
        auto item = vtest::okValue(
            VLItem::fetchFirstByAttribute(*context, VLItemAttributes::itemID, "movies-archive-" + guid));
        ASSERT_TRUE(item) << guid;
        EXPECT_FALSE(item->channel()) << guid;
    }
}

TEST_F(ImportEndToEndTest, ErrorDocumentsBecomeServiceErrorsWithTheDocument) {
    struct Case {
        FaultMode mode;
        std::string code;
        int expected;
    } cases[] = {
        {FaultMode::Maintenance, "", 1009},
        {FaultMode::ServiceError, "TS1005", 1005},
        {FaultMode::ServiceError, "TS2002", 2002},
        {FaultMode::ServiceError, "TS9001", 9001},
    };
    for (const auto& c : cases) {
        server_->setFaultMode(c.mode);
        if (!c.code.empty()) server_->setServiceErrorCode(c.code);
        Outcome outcome;
        client_->getPath("browse/movies-new", std::nullopt, false, client_->onSuccess(outcome.completion()),
                         client_->onFailure(outcome.completion()));
        ASSERT_TRUE(wait(outcome)) << c.expected;
        ASSERT_TRUE(outcome.error) << c.expected;
        EXPECT_EQ(outcome.error->domain(), kVLServiceErrorDomain);
        EXPECT_EQ(outcome.error->code(), c.expected);
        EXPECT_TRUE(outcome.resultAs<xml::Document>());
    }
    EXPECT_TRUE(attached("movies-new").empty());
}

TEST_F(ImportEndToEndTest, ASearchReplyRefillsItsChannel) {
    auto search = [&](const std::string& query) {
        Outcome outcome;
        VLHTTPClient::Success success = [&, completion = outcome.completion()](const auto& task,
                                                                               const fnd::Value& object) {
            if (auto document = std::dynamic_pointer_cast<xml::Document>(object.asObject()))
                lastPageGuids_ = itemGuids(*document);
            VLHTTPClient::searchOnSuccess(completion)(task, object);
        };
        client_->getPath("search", fnd::Dictionary{{"query", query}}, true, success,
                         client_->onFailure(outcome.completion()));
        EXPECT_TRUE(wait(outcome)) << query;
        return outcome;
    };

    Outcome first = search("harbour");
    ASSERT_FALSE(first.error) << first.error->description();
    auto channel = first.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    const auto totalResults = channel->totalResults();
    ASSERT_FALSE(lastPageGuids_.empty());

    Outcome second = search("glass");
    ASSERT_FALSE(second.error);
    channel = second.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    ASSERT_FALSE(lastPageGuids_.empty());
    std::vector<std::string> guids;
    for (const auto& item : channel->items()) guids.push_back(item->guid());
    EXPECT_EQ(guids, lastPageGuids_) << "exactly the reply's items, in reply order";
    EXPECT_EQ(channel->totalResults(), totalResults) << "the first reply's attributes stay";
}

TEST_F(ImportEndToEndTest, TheRootMenuIsBrowsedThroughTheSharedClient) {
    int calls = 0;
    fnd::ErrorPtr error;
    std::shared_ptr<VLChannel> root;
    VLDataManager::loadRootMenuItemsWithCompletion([&](fnd::ErrorPtr e, std::shared_ptr<VLChannel> channel) {
        ++calls;
        error = e;
        root = channel;
    });
    ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }, 10));
    ASSERT_FALSE(error) << error->description();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->guid(), VLChannel::kRootGUID);
    EXPECT_GT(root->itemsCount(), 0u);
    auto seen = server_->lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->path, "/tsoffice/client/ios/browse");
    EXPECT_FALSE(seen->param("offset"));
}

}  // namespace

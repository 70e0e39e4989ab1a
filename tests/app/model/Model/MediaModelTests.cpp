// Media models read from a feed item, archived with the item and decoded again.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaGroup.h"
#include "Model/VLMediaPrice.h"
#include "Model/VLMediaRating.h"
#include "Model/VLMediaSubtitle.h"
#include "Model/VLTagline.h"
#include "Model/VLThumbnail.h"
#include "Model/VantorLumenoModel.h"
#include "ModelTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/Json.h"

#include "VantorBuildConfig.h"

using namespace modeltest;

namespace {

// Models as their properties, for comparing what was stored with what the feed maps to.
template <class Model>
std::vector<fnd::Value> fieldsOf(const std::vector<std::shared_ptr<Model>>& models) {
    // Two reads give separate model objects, so the tests compare the properties and not the
    // pointers. The order of the models is kept, so equal vectors also mean equal count and equal
    // order.
    std::vector<fnd::Value> fields;
    for (const auto& model : models) fields.emplace_back(model->dictionaryValue());
    return fields;
}

// What the serializer maps the nodes to, read as models (the reference the stored records must match).
template <class Model>
std::vector<fnd::Value> mappedFields(const xml::NodeSet& nodes) {
    // The transformer yields one array value with a dictionary for each node it mapped.
    const fnd::Value mapped =
        VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass::of<Model>())(nodes);
    std::vector<fnd::Value> fields;
    // The dictionary goes through the model class and back, just as the stored side does in
    // fieldsOf. Whatever the class drops or converts is then treated alike on both sides, and a
    // difference points to storage.
    for (const fnd::Value& dictionary : mapped.arrayItems())
        fields.emplace_back(Model::modelWithDictionary(dictionary)->dictionaryValue());
    return fields;
}

// Each test starts with the fixture feed imported into a new store, and with item m1 of channel
// MOVIES already fetched from the main context.
class MediaModelTest : public StoreFixture {
  protected:
    void SetUp() override {
        // This must come first: importFeed and item both work through the service that the base
        // set-up creates.
        StoreFixture::SetUp();
        auto text =
            fnd::files::readFile(std::string(VANTOR_SOURCE_DIR) + "/tests/fixtures/model/media_item.xml");
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use
        // heat_ without checking it.
        ASSERT_TRUE(text);
        fixture_ = *text;
        importFeed(fixture_);
        heat_ = item("MOVIES", "m1");
        ASSERT_TRUE(heat_);
    }
    // Kept after the import because one test maps the same text again for comparison and another
    // imports it a second time.
    std::string fixture_;
    std::shared_ptr<VLItem> heat_;
};

TEST_F(MediaModelTest, GroupHoldsContentInOrderAndItsThumbnails) {
    auto group = heat_->group();
    ASSERT_TRUE(group);
    auto content = group->content();
    // Fatal on purpose, since the lines below index up to content[2].
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]->url(), "https://cdn.example/heat.m3u8");
    EXPECT_EQ(content[0]->type(), "application/x-mpegURL");
    EXPECT_EQ(content[0]->medium(), "video");
    EXPECT_EQ(content[0]->profile(), "");  // no profile attribute
    EXPECT_EQ(content[0]->duration(), 6120.5);
    EXPECT_EQ(content[0]->width(), 1920);
    EXPECT_EQ(content[0]->height(), 1080);
    EXPECT_EQ(content[0]->bitrate(), 5000);
    EXPECT_EQ(content[0]->status(), "active");
    EXPECT_EQ(content[1]->profile(), "VTLM-SMOOTH-PlayReady");
    // A missing number tests false here, while the missing profile above reads as an empty string.
    EXPECT_FALSE(content[1]->duration());
    EXPECT_EQ(content[2]->expression(), "Sample");
    ASSERT_EQ(group->thumbnails().size(), 1u);
    EXPECT_EQ(group->thumbnails()[0]->profile(), "LUMENO-CAROUSEL");
}

TEST_F(MediaModelTest, ItemThumbnailsCreditsRatingsPricesSubtitles) {
    auto thumbnails = heat_->thumbnails();
    ASSERT_EQ(thumbnails.size(), 2u);  // the group's thumbnail is not the item's
    EXPECT_EQ(thumbnails[0]->profile(), "LUMENO-POSTER");
    EXPECT_EQ(thumbnails[0]->width(), 300);
    EXPECT_EQ(thumbnails[1]->medium(), "image");

    auto credits = heat_->credits();
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_EQ(credits[0]->role(), "actor");
    EXPECT_EQ(credits[0]->value(), "Al Pacino");
    EXPECT_EQ(credits[1]->role(), "director");

    auto ratings = heat_->ratings();
    ASSERT_EQ(ratings.size(), 1u);
    EXPECT_EQ(ratings[0]->scheme(), "urn:vantor:age");
    // The rating is text, not a number, so word ratings fit in the same property.
    EXPECT_EQ(ratings[0]->ratingValue(), "15");

    auto prices = heat_->prices();
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0]->valueForKey("price"), fnd::Value("19.99"));  // kept as the attribute text
    // The conversion to a number happens in the accessor: the property still holds the text
    // "19.99" while price() gives 19.99. The result is dereferenced, so callers have to allow for
    // a price that is not there.
    EXPECT_DOUBLE_EQ(*prices[0]->price(), 19.99);
    EXPECT_EQ(prices[0]->currency(), "EUR");
    EXPECT_EQ(prices[0]->type(), "rent");
    EXPECT_EQ(prices[0]->info(), "48 h");

    auto subtitles = heat_->subtitles();
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0]->lang(), "sv");
    EXPECT_EQ(subtitles[0]->url(), "https://sub.example/heat-sv.vtt");
    EXPECT_EQ(subtitles[0]->type(), "text/vtt");
    EXPECT_EQ(subtitles[0]->profile(), "WEBVTT");
    EXPECT_EQ(subtitles[1]->profile(), "");
}

TEST_F(MediaModelTest, TaglinePositions) {
    auto tagline = heat_->tagline();
    ASSERT_TRUE(tagline);
    // One number carries both directions: the horizontal part times 16 plus the vertical part.
    // Here 2 * 16 + 0 = 32 is the upper right, and 18 = 1 * 16 + 2 is the lower center.
    EXPECT_EQ(tagline->position(), 32);
    EXPECT_EQ(tagline->horizontalPosition(), 2);
    EXPECT_EQ(tagline->verticalPosition(), 0);
    EXPECT_EQ(tagline->color(), "#FFCC00");
    EXPECT_EQ(tagline->line1(), "Now");
    EXPECT_EQ(tagline->line3(), "");
    EXPECT_EQ(item("MOVIES", "m2")->tagline()->position(), 18);  // unknown word: lower center
    auto unpositioned = item("MOVIES", "m3")->tagline();
    // Without a position both parts still read 0, the same numbers that upper left has. Code that
    // looks at the parts alone cannot tell the two apart.
    EXPECT_FALSE(unpositioned->position());
    EXPECT_EQ(unpositioned->verticalPosition(), 0);
    EXPECT_EQ(unpositioned->horizontalPosition(), 0);

    // The mixed spellings show that case does not matter. The last row, "left", names just one
    // direction; it is not matched in part but gets 18, the lower center, like any other unknown
    // word in these tests.
    struct Case {
        const char* word;
        int value;
    } words[] = {{"upper left", 0},     {"UPPER CENTER", 16}, {"upper right", 32}, {"middle left", 1},
                 {"Middle Center", 17}, {"middle right", 33}, {"lower left", 2},   {"lower center", 18},
                 {"lower right", 34},   {"left", 18}};
    for (const Case& c : words) EXPECT_EQ(VLTagline::positionForWord(c.word), c.value) << c.word;
}

TEST_F(MediaModelTest, ItemWithoutMediaElementsDecodesToNothing) {
    // This item does have a tagline, as the position test shows, so it is stored normally and
    // lacks just the media elements.
    auto alien = item("MOVIES", "m2");
    // A missing group is a null pointer while missing lists are empty vectors, so callers must
    // check the group but can loop over the lists directly.
    EXPECT_FALSE(alien->group());
    EXPECT_TRUE(alien->thumbnails().empty());
    EXPECT_TRUE(alien->credits().empty());
    EXPECT_TRUE(alien->ratings().empty());
}

TEST_F(MediaModelTest, SubtitlesThumbnailsAndGroupAreKeptRatingsAreNot) {
    // These reads must come before the second import. They decode the values that the item then
    // keeps; without them, the calls after the import would decode the new data.
    auto subtitles = heat_->subtitles();
    auto group = heat_->group();
    // A later import changes the stored data; the main context's object gets it by the merge.
    importFeed(
        feed("<guid>MOVIES</guid><item><guid>m1</guid>"
             "<media:rating scheme=\"urn:vantor:age\">7</media:rating>"
             "<media:subTitle lang=\"en\" href=\"https://sub.example/en.vtt\"/></item>"));
    // The new feed has one subtitle, yet the two decoded earlier are still returned.
    EXPECT_EQ(heat_->subtitles().size(), subtitles.size());
    // Compares pointers: the very same group object comes back, although the second feed has no
    // group at all.
    EXPECT_EQ(heat_->group(), group);
    // Ratings follow the store at once: the same object that gave "15" before the import now gives
    // "7".
    EXPECT_EQ(heat_->ratings().size(), 1u);
    EXPECT_EQ(heat_->ratings()[0]->ratingValue(), "7");  // decoded on every call
}

// Every media record of every item reads back from the store as the serializer maps its nodes:
// the fixture's items, and values that are empty, missing or not ASCII.
TEST_F(MediaModelTest, StoredMediaRecordsReadBackAsTheFeedMapsThem) {
    // The literal is broken after \x96 because a hex escape takes in every hex digit that follows,
    // and the b and e of "berg" would be read as part of it. Other escapes need no break where the
    // next letter, such as s or l, is not a hex digit. Item e1 has elements with empty or missing
    // attributes next to filled ones; e2 has a group and a tagline that are present but empty.
    const std::string edges = feed(
        "<guid>EDGE</guid>"
        "<item><guid>e1</guid>"
        "<media:group><media:content url=\"https://cdn.example/f\xC3\xAFlm-\xE6\x9D\xB1\xE4\xBA\xAC.m3u8\" "
        "profile=\"\xC3\x9Cn\xC3\xAF\" duration=\"\" extra=\"not a property\"/><media:content/>"
        "<media:thumbnail url=\"\" width=\"\" height=\"12\"/></media:group>"
        "<media:thumbnail/><media:thumbnail profile=\"P\xC3\x85\"/>"
        "<media:credit role=\"\">\xC3\x85sa \xC3\x96"
        "berg</media:credit><media:credit/>"
        "<media:rating>\xE2\x98\x85</media:rating><media:price info=\"\"/>"
        "<media:subTitle lang=\"sv\" "
        "href=\"https://sub.example/\xC3\xA4.vtt\"><profile></profile></media:subTitle>"
        "<tessaro:tagline><position>\xC3\x9CPPER "
        "LEFT</position><line1>\xC3\x9En</line1><line2/></tessaro:tagline>"
        "</item>"
        "<item><guid>e2</guid><media:group></media:group><tessaro:tagline/></item>");
    // The edge cases go into a channel of their own, so the fixture's items stay in the store and
    // both feeds can be checked in one loop.
    importFeed(edges);

    // Counts the items compared. If the item path matched nothing, the inner loop would not run
    // and the test would pass without having checked anything.
    int checked = 0;
    for (const std::string* text : std::vector<const std::string*>{&fixture_, &edges}) {
        auto document = parse(*text);
        ASSERT_TRUE(document);
        const std::string channelGUID =
            vtest::okValue(document->documentNode().evaluate("/rss/channel/guid")).front().stringValue();
        for (const xml::Node& node : vtest::okValue(document->documentNode().evaluate("/rss/channel/item"))) {
            const std::string guid = vtest::okValue(node.evaluate("guid")).front().stringValue();
            SCOPED_TRACE(channelGUID + "/" + guid);
            auto stored = item(channelGUID, guid);
            ASSERT_TRUE(stored);
            // The paths are relative to the item node and match direct children. The thumbnails
            // inside a group are therefore not among the item's own and are compared separately
            // below.
            auto nodes = [&](const char* path) { return vtest::okValue(node.evaluate(path)); };
            EXPECT_EQ(fieldsOf(stored->thumbnails()), mappedFields<VLThumbnail>(nodes("media:thumbnail")));
            EXPECT_EQ(fieldsOf(stored->credits()), mappedFields<VLMediaCredit>(nodes("media:credit")));
            EXPECT_EQ(fieldsOf(stored->ratings()), mappedFields<VLMediaRating>(nodes("media:rating")));
            EXPECT_EQ(fieldsOf(stored->prices()), mappedFields<VLMediaPrice>(nodes("media:price")));
            EXPECT_EQ(fieldsOf(stored->subtitles()), mappedFields<VLMediaSubtitle>(nodes("media:subTitle")));

            const xml::NodeSet group = nodes("media:group");
            // Presence has to agree both ways: no element means no group, and an empty element, as
            // in e2, still means a group. The check is fatal because the branch below dereferences
            // the stored group.
            ASSERT_EQ(stored->group() != nullptr, !group.empty());
            if (!group.empty()) {
                EXPECT_EQ(
                    fieldsOf(stored->group()->content()),
                    mappedFields<VLMediaContent>(vtest::okValue(group.front().evaluate("media:content"))));
                EXPECT_EQ(
                    fieldsOf(stored->group()->thumbnails()),
                    mappedFields<VLThumbnail>(vtest::okValue(group.front().evaluate("media:thumbnail"))));
            }
            const xml::NodeSet tagline = nodes("tessaro:tagline");
            // The same rule holds for the tagline: the bare element in e2 must give a tagline
            // object, not null.
            ASSERT_EQ(stored->tagline() != nullptr, !tagline.empty());
            if (!tagline.empty()) {
                auto mapped =
                    vtest::okValue(VLXMLDictonarySerializer::dictionaryFromNode<VLTagline>(tagline.front()));
                EXPECT_EQ(fnd::Value(stored->tagline()->dictionaryValue()),
                          fnd::Value(VLTagline::modelWithDictionary(mapped)->dictionaryValue()));
            }
            ++checked;
        }
    }
    // Three items from the fixture plus e1 and e2.
    EXPECT_EQ(checked, 5);
    // The loop runs both sides through the same serializer, so a mistake in the mapping could
    // cancel out there. These checks compare with literal bytes instead.
    auto e1 = item("EDGE", "e1");
    // The second content element has no attributes and still counts as a record.
    ASSERT_EQ(e1->group()->content().size(), 2u);
    EXPECT_EQ(e1->group()->content()[0]->profile(), "\xC3\x9Cn\xC3\xAF");
    EXPECT_EQ(e1->credits()[0]->value(),
              "\xC3\x85sa \xC3\x96"
              "berg");
}

// A store written before the media records' keys became numbers is dropped when the app opens it, and
// the next import fills it again.
TEST_F(MediaModelTest, AStoreOfThePreviousModelVersionIsRebuilt) {
    // Read now, because the service that knows the path is released two lines below.
    const std::string path = service_->storePath();
    // The old service is shut down completely before the file is edited. The injector was given
    // the service too, so it is emptied as well, and runUntilIdle lets queued work finish first.
    service_->invalidate();
    service_.reset();
    JInjector::defaultInjector()->removeAllObjectsForTesting();
    runUntilIdle();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Taken from the current constant, so the test stays one version behind whenever the model
        // version is raised.
        const std::string previous = std::to_string(VantorLumenoModel::kVersion - 1);
        const std::string sql = "UPDATE Z_METADATA SET Z_VALUE = '" + previous + "' WHERE Z_KEY = 'version'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // An UPDATE that matches no row also returns SQLITE_OK. The change count proves that the
        // version row exists and was rewritten.
        EXPECT_EQ(sqlite3_changes(db), 1);
        // The direct connection is closed before the service opens the same file.
        sqlite3_close(db);
    }
    auto made = VLCoreDataService::create(VLCoreDataService::defaultConfiguration());
    ASSERT_TRUE(made.ok()) << made.error()->description();
    service_ = *made;
    // Registered again because the injector was emptied above, so code that looks the service up
    // there gets the new one.
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service_);
    // The item imported in SetUp is gone, which shows that the old store was dropped and not
    // carried over.
    EXPECT_FALSE(item("MOVIES", "m1"));

    importFeed(fixture_);
    // Fetched again, since heat_ came from the service that was shut down.
    auto heat = item("MOVIES", "m1");
    ASSERT_TRUE(heat);
    ASSERT_TRUE(heat->group());
    EXPECT_EQ(heat->group()->content().size(), 3u);
    EXPECT_EQ(heat->thumbnails().size(), 2u);
}

}  // namespace

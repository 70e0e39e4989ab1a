// Import of channel and item dictionaries: upsert rules, calculated values and the transformers of
// the feed's channel and item elements.
#include <gmock/gmock.h>

#include "ModelTestSupport.h"
#include "foundation/Log.h"

using namespace modeltest;
using ::testing::ElementsAre;

namespace {

// The strings go in unescaped, so callers pass ready markup: itemXML("a") gives an item holding
// nothing but its guid element.
std::string itemXML(std::string_view guid, std::string_view body = {}) {
    return "<item><guid>" + std::string(guid) + "</guid>" + std::string(body) + "</item>";
}

// The body follows the channel's own elements, so it can carry further channel elements as well as
// items. Each page built here has a ttl of 15; a test that needs another ttl, or none, calls
// feed() directly.
std::string itemImportPage(std::string_view channelGUID, std::string_view body) {
    return feed("<guid>" + std::string(channelGUID) + "</guid><title>Films</title><ttl>15</ttl>" +
                std::string(body));
}

class ItemImportTest : public StoreFixture {};

// An item's itemID is calculated from both guids, joined by a dash: channel F1 and item a give
// F1-a. A channel's channelID is its guid alone.
TEST_F(ItemImportTest, PageBecomesChannelWithOrderedItemsAndCalculatedKeys) {
    importFeed(itemImportPage(
        "F1", "<tessaro:totalResults>42</tessaro:totalResults><description>All films</description>" +
                  itemXML("a", "<title>Heat</title>") + itemXML("b", "<title>Alien</title>")));
    auto stored = channel("F1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->channelID(), "F1");
    EXPECT_EQ(stored->userLanguage(), kLanguage);
    EXPECT_EQ(stored->channelDescription(), "All films");
    EXPECT_EQ(stored->totalResults(), 42);
    // ElementsAre compares count and order, so the items must come back in the order the page
    // lists them.
    std::vector<std::string> ids;
    for (const auto& i : stored->items()) ids.push_back(i->itemID());
    EXPECT_THAT(ids, ElementsAre("F1-a", "F1-b"));
}

// The bare guid is not unique across channels. The rows stay apart because the import looks them
// up by itemID, here F1-a and F2-a, so a fetch by guid can return more than one row.
TEST_F(ItemImportTest, SameItemGuidUnderTwoChannelsIsTwoRows) {
    importFeed(itemImportPage("F1", itemXML("a")));
    importFeed(itemImportPage("F2", itemXML("a")));
    EXPECT_EQ(vtest::okValue(VLItem::fetch(main(), store::Key(VLItemAttributes::guid) == "a")).size(), 2u);
    EXPECT_EQ(item("F1", "a")->channel()->guid(), "F1");
    EXPECT_EQ(item("F2", "a")->channel()->guid(), "F2");
}

// A key the store cannot look up (here one of a type no predicate compares) must not lead to an
// insert: without knowing whether the row exists, the import would store it twice.
TEST_F(ItemImportTest, AnItemOrChannelWhoseLookupFailsIsSkippedNotInsertedAgain) {
    // Created before the imports, so that the warnings they log are captured for the checks at the
    // end.
    fnd::LogCapture log;
    const fnd::Value unusableKey = fnd::Value::array({1});
    // The second round repeats the same dictionaries, the case in which inserting after a failed
    // lookup would leave two rows of each.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(VLItem::createFromJSON(fnd::Value(fnd::Dictionary{{VLItemAttributes::guid, "a"},
                                                                    {VLItemAttributes::itemID, unusableKey}}),
                                         main()),
                  nullptr);
        EXPECT_EQ(VLChannel::createFromJSON(
                      fnd::Value(fnd::Dictionary{{VLChannelAttributes::guid, "c"},
                                                 {VLChannelAttributes::channelID, unusableKey}}),
                      main()),
                  nullptr);
    }
    // An empty predicate matches every row, so this also catches a row that was inserted first and
    // then abandoned when the lookup failed.
    EXPECT_TRUE(vtest::okValue(VLItem::fetch(main(), store::Predicate())).empty());
    EXPECT_TRUE(vtest::okValue(VLChannel::fetch(main(), store::Predicate())).empty());
    EXPECT_TRUE(log.contains("skipping item"));
    EXPECT_TRUE(log.contains("skipping channel"));
}

TEST_F(ItemImportTest, DictionariesWithoutGuidAreSkippedWithAWarning) {
    fnd::LogCapture log;
    // A missing guid element and an empty one are treated alike. The valid item stands last, so
    // the test also shows that a skipped item does not stop the ones after it.
    importFeed(itemImportPage(
        "F1",
        "<item><title>No guid</title></item><item><guid></guid><title>Empty</title></item>" + itemXML("a")));
    // Item z has a guid of its own, but its channel has none. The item count of 1 below holds only
    // if skipping the channel leaves out its items too.
    importFeed(feed("<title>Channel without guid</title>" + itemXML("z")));
    EXPECT_EQ(vtest::okValue(VLItem::fetch(main(), store::Predicate())).size(), 1u);
    // Looks for a row left behind without an itemID, which would mean that the guid was checked
    // only after the insert.
    EXPECT_EQ(vtest::okValue(VLItem::fetch(main(), store::Key(VLItemAttributes::itemID).isNil())).size(), 0u);
    EXPECT_EQ(vtest::okValue(VLChannel::fetch(main(), store::Predicate())).size(), 1u);
    EXPECT_EQ(channel("F1")->itemsCount(), 1u);
    EXPECT_TRUE(log.contains("skipping an item without a guid"));
    EXPECT_TRUE(log.contains("skipping a channel without a guid"));
}

// Upsert rules on plain dictionaries: present values are copied, absent keys and null values keep
// what is stored, numbers come from text.
TEST_F(ItemImportTest, UpsertCopiesPresentValuesAndKeepsAbsentAndNull) {
    auto& context = main();
    // Calling createFromJSON directly bypasses the feed transformers, so the dictionary has to
    // supply the itemID that a page import calculates.
    auto first = VLItem::createFromJSON(fnd::Value::dictionary({{"guid", "g"},
                                                                {"itemID", "C-g"},
                                                                {"title", "Heat"},
                                                                {"series", "Crime"},
                                                                {"bookmark", "620"},
                                                                {"episodeInSeason", "3rd"},
                                                                {"episodeInSeries", "none"}}),
                                        context);
    ASSERT_TRUE(first);
    // The same itemID, C-g, selects the stored row. This dictionary holds one of each kind:
    // changed text, a null, an absent bookmark and a real number where the first had text.
    auto again = VLItem::createFromJSON(fnd::Value::dictionary({{"guid", "g"},
                                                                {"itemID", "C-g"},
                                                                {"title", "Heat (1995)"},
                                                                {"series", fnd::Value::null()},
                                                                {"episodeInSeason", 4}}),
                                        context);
    // Both pointers are to one object, so the getters of first show the updated values below
    // without another fetch.
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->title(), "Heat (1995)");
    EXPECT_EQ(first->series(), "Crime");  // null: kept
    EXPECT_EQ(first->bookmark(), 620);    // absent: kept
    EXPECT_EQ(first->episodeInSeason(), 4);
    EXPECT_EQ(first->episodeInSeries(), 0);  // text that is no number
}

// Items imported one after another with their keys in other orders, and with keys that name no
// attribute where an earlier item had one, each get their own values in the right attributes.
TEST_F(ItemImportTest, EachItemsKeysNameTheirOwnAttributesWhateverTheOrder) {
    // An empty expected string stands for an attribute the dictionary leaves out, names with a
    // null, or never sets.
    struct Case {
        fnd::Value dictionary;
        std::string title, series, houseId;
    };
    // The order of the cases matters. The third key is title, then houseId, then a name that is no
    // attribute. An import that reused the previous item's key positions would store H2 as the
    // title of the second item.
    const Case cases[] = {
        {fnd::Value::dictionary(
             {{"guid", "a"}, {"itemID", "C-a"}, {"title", "Heat"}, {"series", "Crime"}, {"houseId", "H1"}}),
         "Heat", "Crime", "H1"},
        {fnd::Value::dictionary(
             {{"guid", "b"}, {"itemID", "C-b"}, {"houseId", "H2"}, {"title", "Alien"}, {"series", "Space"}}),
         "Alien", "Space", "H2"},
        {fnd::Value::dictionary({{"guid", "c"},
                                 {"itemID", "C-c"},
                                 {"notAnAttribute", "x"},
                                 {"series", fnd::Value::null()},
                                 {"title", "Ran"}}),
         "Ran", "", ""},
        {fnd::Value::dictionary({{"itemID", "C-d"}, {"guid", "d"}, {"series", "Epic"}}), "", "Epic", ""},
    };
    // All four are imported before the first check, so a later import that wrote into an earlier
    // row would show up too.
    for (const Case& c : cases) ASSERT_TRUE(VLItem::createFromJSON(c.dictionary, main()));
    for (const Case& c : cases) {
        auto stored = vtest::okValue(
            VLItem::fetchFirstByAttribute(main(), VLItemAttributes::itemID, c.dictionary["itemID"]));
        ASSERT_TRUE(stored) << c.dictionary.description();
        SCOPED_TRACE(stored->itemID());
        EXPECT_EQ(stored->guid(), c.dictionary["guid"].stringValue());
        EXPECT_EQ(stored->title(), c.title);
        EXPECT_EQ(stored->series(), c.series);
        EXPECT_EQ(stored->houseId(), c.houseId);
    }
}

// The second page leaves out series and savedAsset. The watchlist flag is worked out from
// savedAsset, and a missing element must not be read as false.
TEST_F(ItemImportTest, ReimportKeepsValuesWhoseElementsAreAbsent) {
    importFeed(itemImportPage("F1", itemXML("a",
                                            "<title>Heat</title><tessaro:series>Crime</tessaro:series>"
                                            "<tessaro:savedAsset>true</tessaro:savedAsset>")));
    importFeed(itemImportPage("F1", itemXML("a", "<title>Heat 2</title>")));
    auto stored = item("F1", "a");
    EXPECT_EQ(stored->title(), "Heat 2");
    EXPECT_EQ(stored->series(), "Crime");
    EXPECT_TRUE(stored->isInWatchlist());
}

// The ttl is in minutes and the expiry in seconds from now: 15 gives 900, and -5 gives -300,
// already past. Zero, empty and non-numeric text all give 2 seconds, while a missing element sets
// no expiry at all.
TEST_F(ItemImportTest, TimeToLiveRules) {
    struct Case {
        const char* ttl;  // nullptr: no element
        std::optional<double> seconds;
    } cases[] = {{"0", 2}, {"", 2}, {"soon", 2}, {"15", 900}, {"-5", -300}, {nullptr, std::nullopt}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own channel, T0 to T5. On a shared one, the case without a ttl would
        // keep the expiry of the case before it.
        std::string guid = "T" + std::to_string(n++);
        std::string ttl = c.ttl ? std::string("<ttl>") + c.ttl + "</ttl>" : "";
        importFeed(feed("<guid>" + guid + "</guid>" + ttl));
        auto expiry = channel(guid)->ttlExpiration();
        if (!c.seconds) {
            EXPECT_FALSE(expiry) << "ttl absent";
            // A channel with no expiry counts as stale, not as valid for ever.
            EXPECT_FALSE(channel(guid)->isFresh());
        } else {
            ASSERT_TRUE(expiry) << c.ttl;
            // The exact comparison relies on the clock standing still between the import and this
            // line.
            EXPECT_DOUBLE_EQ(expiry->timeIntervalSince(fnd::Date::now()), *c.seconds) << c.ttl;
        }
    }
}

TEST_F(ItemImportTest, ChannelWithoutTtlKeepsItsPreviousExpiry) {
    importFeed(itemImportPage("F1", ""));
    auto before = channel("F1")->ttlExpiration();
    // Moving the clock makes a recalculated expiry visible: 15 minutes counted again from now
    // would end 100 seconds later than before.
    clock().advance(100);
    importFeed(feed("<guid>F1</guid>"));
    EXPECT_EQ(channel("F1")->ttlExpiration(), before);
}

// Case is ignored, and both folder and category give Folder. An unlisted word or an empty element
// gives Unknown and does not stop the import.
TEST_F(ItemImportTest, ItemTypeWordsInAnyCase) {
    struct Case {
        const char* word;
        VLItemType type;
    } cases[] = {{"Folder", VLItemType::Folder},     {"CATEGORY", VLItemType::Folder},
                 {"leaf", VLItemType::Leaf},         {"Media", VLItemType::Media},
                 {"search", VLItemType::Search},     {"SETTINGS", VLItemType::Settings},
                 {"identity", VLItemType::Identity}, {"Saved", VLItemType::Saved},
                 {"external", VLItemType::External}, {"BillBoard", VLItemType::Billboard},
                 {"movie", VLItemType::Unknown},     {"", VLItemType::Unknown}};
    // All words go into one page, and the guid i plus the index ties each row back to its case.
    std::string items;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        items += itemXML("i" + std::to_string(i),
                         std::string("<tessaro:itemType>") + cases[i].word + "</tessaro:itemType>");
    importFeed(itemImportPage("F1", items));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(item("F1", "i" + std::to_string(i))->itemType(), cases[i].type) << cases[i].word;
}

// Only the text true, in any case, sets the flag. An empty element clears it, unlike a missing
// one, which leaves it alone.
TEST_F(ItemImportTest, WatchlistFlag) {
    importFeed(itemImportPage("F1", itemXML("up", "<tessaro:savedAsset>TRUE</tessaro:savedAsset>") +
                                        itemXML("no", "<tessaro:savedAsset>false</tessaro:savedAsset>") +
                                        itemXML("empty", "<tessaro:savedAsset></tessaro:savedAsset>") +
                                        itemXML("keep", "<tessaro:savedAsset>true</tessaro:savedAsset>")));
    // This page lists only keep. The checks on the other three items rely on the import leaving
    // rows in place when a later page no longer names them.
    importFeed(itemImportPage("F1", itemXML("keep")));
    EXPECT_TRUE(item("F1", "up")->isInWatchlist());
    EXPECT_FALSE(item("F1", "no")->isInWatchlist());
    EXPECT_FALSE(item("F1", "empty")->isInWatchlist());
    EXPECT_TRUE(item("F1", "keep")->isInWatchlist());  // element missing: unchanged
}

// The key is the first character of the sort name in upper case, or of the title when the sort
// name is empty or missing. A digit gives #, so 7even sorts under # although its title starts with
// S. Both empty give an empty key. The case élan needs a whole character taken, since é is more
// than one byte in UTF-8.
TEST_F(ItemImportTest, SectionKeys) {
    struct Case {
        const char* sortName;  // nullptr: no element
        const char* title;
        const char* key;
    } cases[] = {{"heat", "Heat", "H"}, {"", "9 lives", "#"},    {nullptr, "0 day", "#"}, {"", "", ""},
                 {"élan", "x", "É"},    {nullptr, "alien", "A"}, {"7even", "Seven", "#"}};
    std::string items;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string body = std::string("<title>") + cases[i].title + "</title>";
        // A null sortName leaves the element out and an empty one writes it empty; both must fall
        // back to the title.
        if (cases[i].sortName)
            body += std::string("<tessaro:titleSortName>") + cases[i].sortName + "</tessaro:titleSortName>";
        items += itemXML("s" + std::to_string(i), body);
    }
    importFeed(itemImportPage("F1", items));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(item("F1", "s" + std::to_string(i))->alphabeticSectionKey(), cases[i].key)
            << cases[i].title;
}

// The setter itself updates the key, with no import involved. The row has no title to fall back
// on, so clearing the sort name empties the key.
TEST_F(ItemImportTest, SettingTheSortTitleSetsTheSectionKey) {
    auto row = VLItem::insertInManagedObjectContext(main());
    row->setTitleSortName("zebra");
    EXPECT_EQ(row->alphabeticSectionKey(), "Z");
    row->setTitleSortName("");
    EXPECT_EQ(row->alphabeticSectionKey(), "");
}

// An empty shortcut element counts as no shortcut, so navigation never ends up with an empty guid.
TEST_F(ItemImportTest, NavigationalGuidFallsBackToOwnGuid) {
    importFeed(itemImportPage(
        "F1", itemXML("own") + itemXML("blank", "<tessaro:shortcutToGuid></tessaro:shortcutToGuid>") +
                  itemXML("jump", "<tessaro:shortcutToGuid>other</tessaro:shortcutToGuid>")));
    EXPECT_EQ(item("F1", "own")->navigationalGUID(), "own");
    EXPECT_EQ(item("F1", "blank")->navigationalGUID(), "blank");
    EXPECT_EQ(item("F1", "jump")->navigationalGUID(), "other");
}

// The stored flag is inverted: 0 marks a carousel item and 1 any other, including one without
// keywords. The word carousel is found in any case and among other keywords.
TEST_F(ItemImportTest, IsNotCarouselItemFollowsTheKeywords) {
    importFeed(itemImportPage(
        "F1", itemXML("c", "<media:keywords>featured_shelf, CAROUSEL</media:keywords>") +
                  itemXML("n", "<media:keywords>series, kids</media:keywords>") + itemXML("none")));
    EXPECT_EQ(item("F1", "c")->isNotCarouselItem(), 0);
    EXPECT_TRUE(item("F1", "c")->isCarousel());
    EXPECT_EQ(item("F1", "n")->isNotCarouselItem(), 1);
    EXPECT_EQ(item("F1", "none")->isNotCarouselItem(), 1);
    // The keywords change on a later import: so does the flag.
    importFeed(itemImportPage("F1", itemXML("c", "<media:keywords>series</media:keywords>")));
    EXPECT_EQ(item("F1", "c")->isNotCarouselItem(), 1);
}

// A date in another form leaves its attribute unset and does not fail the import: the channel is
// stored with its pubDate although lastBuildDate could not be read.
TEST_F(ItemImportTest, DatesParseTheFeedFormOnly) {
    importFeed(
        feed("<guid>D</guid><pubDate>2015-03-01T10:00:00GMT</pubDate>"
             "<lastBuildDate>Sun, 01 Mar 2015 10:00:00 GMT</lastBuildDate>"));
    auto stored = channel("D");
    ASSERT_TRUE(stored->pubDate());
    EXPECT_EQ(fnd::formatISO8601(*stored->pubDate()), "2015-03-01T10:00:00Z");
    EXPECT_FALSE(stored->lastBuildDate());
}

TEST_F(ItemImportTest, ImportedBookmarkSeedsTheSharedCache) {
    importFeed(itemImportPage("F1", itemXML("a", "<tessaro:bookmark>620</tessaro:bookmark>") + itemXML("b")));
    auto cache = VLSharedBookmarkCache::sharedCache();
    // Item b came without a bookmark, so its position of 5 exists only in the cache. The next
    // import would wipe it if a missing element were taken as position 0.
    cache->setBookmarkSecondsForAsset(5, *item("F1", "b"));
    importFeed(itemImportPage("F1", itemXML("b")));  // no bookmark element: the cache keeps its position
    EXPECT_EQ(cache->bookmarkPositionForAsset(*item("F1", "a")), 620);
    EXPECT_EQ(cache->bookmarkPositionForAsset(*item("F1", "b")), 5);
}

}  // namespace

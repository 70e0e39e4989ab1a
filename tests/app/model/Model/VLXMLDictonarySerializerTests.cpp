// The XML dictionary serializer's rules, on small models and on the feed's channel and item tables.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Model/VLMediaCredit.h"
#include "Model/VLMediaRating.h"
#include "VantorBuildConfig.h"
#include "app/model/Model/ModelTestSupport.h"
#include "foundation/Log.h"

using namespace modeltest;

namespace {

// A test model: <entry kind="k"><name>..</name><tag>..</tag></entry>.
struct EntryModel {
    // The path read for a property is xpathPrefix followed by its key path, or by its own name
    // when keyPaths has none: "kind" reads self::entry/@kind and "tag" reads self::entry/tag. The
    // prefix keeps the table from matching other elements. In entries_ there is no "missing"
    // element, and the prefix of "foreign" is not declared.
    static xml::ModelDescription make(xml::Transformer tagTransformer = {}) {
        xml::ModelDescription description{
            .className = "Entry",
            .xpathPrefix = "self::entry/",
            .properties = {"kind", "name", "tag", "missing", "foreign"},
            .keyPaths = {{"kind", "@kind"}, {"foreign", "undeclared:thing"}},
        };
        // An empty transformer is left out, so a lookup for "tag" finds none and the key maps to
        // the text of its first node.
        if (tagTransformer) description.transformers.emplace("tag", std::move(tagTransformer));
        return description;
    }
};

// front() needs at least one entry under the root, so this fits only documents shaped like
// entries_.
xml::Node firstEntry(const std::shared_ptr<xml::Document>& document) {
    return document->rootElement().select("entry").front();
}

class SerializerTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        vtest::Fixture::SetUp();
        // The channel dictionary carries the user's language, so it is fixed here to kLanguage for
        // an exact comparison. TearDown empties the list again, so that the next test does not
        // start with it.
        fnd::Locale::setPreferredLanguagesForTesting({kLanguage});
    }
    void TearDown() override {
        fnd::Locale::setPreferredLanguagesForTesting({});
        vtest::Fixture::TearDown();
    }
    // Two tags make a read of the first node ("a") differ from a read of the whole set, and
    // <other> is a sibling that the entry table must not match.
    std::shared_ptr<xml::Document> entries_ =
        parse(R"(<list><entry kind="film"><name>Heat</name><tag>a</tag><tag>b</tag></entry>)"
              R"(<other><name>x</name></other></list>)");
};

TEST_F(SerializerTest, MapsPresentPathsAndLeavesOutTheRest) {
    auto description = EntryModel::make();
    auto entry = VLXMLDictonarySerializer::dictionaryFromNode(firstEntry(entries_), {&description});
    ASSERT_TRUE(entry.ok());
    // Equality over the whole dictionary also proves that "missing" and "foreign" have no key at
    // all, and that the second tag is ignored.
    EXPECT_EQ(*entry, fnd::Value::dictionary({{"kind", "film"}, {"name", "Heat"}, {"tag", "a"}}));
}

TEST_F(SerializerTest, NodeOfAnotherModelGivesNilWithoutError) {
    auto description = EntryModel::make();
    xml::Node other = entries_->rootElement().child("other");
    // <other> fails the self::entry step, and the default-constructed node has no element behind
    // it. Both give an absent value inside an ok result, so a caller must check isAbsent() as well
    // as ok().
    for (const xml::Node& node : {other, xml::Node()}) {
        auto mapped = VLXMLDictonarySerializer::dictionaryFromNode(node, {&description});
        ASSERT_TRUE(mapped.ok());
        EXPECT_TRUE(mapped->isAbsent());
    }
}

TEST_F(SerializerTest, TransformerGetsEveryNodeAndItsNilBecomesNull) {
    std::size_t seen = 0;
    auto counting = EntryModel::make([&](const xml::NodeSet& nodes) -> fnd::Value {
        // Both tags arrive in one call, which makes the count 2. The lambda writes to a local by
        // reference, so the table holding it must not be used beyond this test.
        seen = nodes.size();
        return fnd::Value();
    });
    fnd::Value entry =
        vtest::okValue(VLXMLDictonarySerializer::dictionaryFromNode(firstEntry(entries_), {&counting}));
    EXPECT_EQ(seen, 2u);
    // The key stays and holds null. That differs from a path that finds nothing, whose key is left
    // out of the dictionary.
    EXPECT_TRUE(entry["tag"].isNull());
    EXPECT_TRUE(VLXMLDictonarySerializer::XMLTransformerForKey("tag", {&counting}));
    EXPECT_FALSE(VLXMLDictonarySerializer::XMLTransformerForKey("name", {&counting}));
}

TEST_F(SerializerTest, ATableMadeWhereAnEarlierOneLayIsReadByItsOwnPaths) {
    // Each pass's table lies where the previous one did: what was prepared for that one must not serve it.
    for (std::string path : {"name", "tag", "@kind"}) {
        SCOPED_TRACE(path);
        // The class name, prefix and property name are the same on each pass, so only the key path
        // tells the tables apart. The table is local to the loop body, so its storage can be
        // reused at the same address by the next one.
        xml::ModelDescription description{
            .className = "Entry",
            .xpathPrefix = "self::entry/",
            .properties = {"value"},
            .keyPaths = {{"value", path}},
        };
        fnd::Value entry = vtest::okValue(
            VLXMLDictonarySerializer::dictionaryFromNode(firstEntry(entries_), {&description}));
        EXPECT_EQ(entry["value"].stringValue(), path == "name" ? "Heat" : path == "tag" ? "a" : "film");
    }
}

TEST_F(SerializerTest, ThrowingTransformerFailsTheMappingWithCodeOne) {
    auto throwing =
        EntryModel::make([](const xml::NodeSet&) -> fnd::Value { throw std::runtime_error("bad tag"); });
    // Capturing has to begin before the mapping, whose log line is checked at the end.
    fnd::LogCapture log;
    auto mapped = VLXMLDictonarySerializer::dictionaryFromNode(firstEntry(entries_), {&throwing});
    ASSERT_FALSE(mapped.ok());
    auto error = mapped.error();
    // The exception does not leave the serializer: it comes back as code 1 with the what() text in
    // userInfo, and the log names the full path, prefix included.
    EXPECT_TRUE(error->is(kVLXMLDictionarySerializerErrorDomain, 1));
    EXPECT_EQ(error->userInfo()[kVLXMLDictionarySerializerThrownExceptionErrorKey].stringValue(), "bad tag");
    EXPECT_TRUE(log.contains("*** Caught exception bad tag parsing XML key path \"self::entry/tag\" from: "));
}

TEST_F(SerializerTest, SingleAndArrayForms) {
    auto doc =
        parse(feed("<item><media:credit role=\"actor\">A</media:credit><!-- c -->"
                   "<media:rating>15</media:rating><media:credit>B</media:credit></item>"));
    // node() selects comments as well as elements, so the set mixes a credit, a comment, a rating
    // and a credit. Two dictionaries come out of it, in document order.
    xml::NodeSet children = doc->documentNode().select("./rss/channel/item/node()");
    auto array =
        VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass::of<VLMediaCredit>());
    // The comment and text nodes are skipped, the rating gives no credit dictionary.
    EXPECT_EQ(array(children), fnd::Value::array({fnd::Value::dictionary({{"role", "actor"}, {"value", "A"}}),
                                                  fnd::Value::dictionary({{"value", "B"}})}));
    // For no nodes the array form gives an empty array, while the single form below gives an
    // absent value.
    EXPECT_EQ(array({}), fnd::Value(fnd::Array{}));

    auto single =
        VLXMLDictonarySerializer::XMLTransformerWithModelClass(VLXMLModelClass::of<VLMediaRating>());
    EXPECT_TRUE(single({}).isAbsent());
    xml::NodeSet ratings = doc->documentNode().select("./rss/channel/item/media:rating");
    EXPECT_EQ(single(ratings), fnd::Value::dictionary({{"ratingValue", "15"}}));
}

TEST_F(SerializerTest, ChannelTableAddsCalculatedValues) {
    fnd::Value page =
        mapPage(feed("<guid>F1</guid><title>Films</title><tessaro:totalResults>2</tessaro:totalResults>"
                     "<item><guid>a</guid></item><item><title>no guid</title></item>"));
    EXPECT_EQ(page["channelID"], fnd::Value("F1"));
    EXPECT_EQ(page["userLanguage"], fnd::Value(kLanguage));
    EXPECT_EQ(page["totalResults"], fnd::Value("2"));
    ASSERT_EQ(page["items"].count(), 2u);
    // The item's ID joins the channel's guid and its own, "F1" and "a" giving "F1-a". The second
    // item has no guid, so it gets no ID at all rather than a bare "F1-".
    EXPECT_EQ(page["items"][0]["itemID"], fnd::Value("F1-a"));
    EXPECT_TRUE(page["items"][1]["itemID"].isAbsent());
}

TEST_F(SerializerTest, UndeclaredPrefixSkipsOnlyThatKey) {
    // The "tessaro" prefix is declared on the channel, not on the root: its paths find nothing.
    fnd::Value page = mapPage(R"(<rss xmlns:media="http://search.yahoo.com/mrss/"><channel )"
                              R"(xmlns:tessaro="http://tessaro.example/rss"><guid>F1</guid>)"
                              R"(<tessaro:totalResults>2</tessaro:totalResults></channel></rss>)");
    EXPECT_EQ(page["guid"], fnd::Value("F1"));
    EXPECT_TRUE(page["totalResults"].isAbsent());
}

TEST_F(SerializerTest, DocumentWithoutChannelGivesNil) {
    auto doc = parse("<result><status>error</status><errorCode>TS1005</errorCode></result>");
    // Mapping starts at the document node, and a <result> root has no rss/channel below it. That
    // counts as an ok result with an absent value, not as an error.
    auto mapped = VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(doc->documentNode());
    ASSERT_TRUE(mapped.ok());
    EXPECT_TRUE(mapped->isAbsent());
}

// Plain paths are walked without the XPath engine; over every feed of the back end's sample catalogue
// the channel and item dictionaries must come out exactly as the engine makes them.
TEST_F(SerializerTest, PlainPathsMapTheWholeSampleCatalogueAsTheXPathEngineDoes) {
    std::vector<std::filesystem::path> feeds;
    for (const auto& entry : std::filesystem::directory_iterator(VANTOR_BACKEND_CATALOGUE)) {
        if (entry.path().extension() == ".xml") feeds.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting makes each run go through the feeds alike.
    std::sort(feeds.begin(), feeds.end());
    // With few or no feeds the loop would pass having compared next to nothing.
    ASSERT_GT(feeds.size(), 10u);
    std::size_t items = 0;
    for (const auto& feed : feeds) {
        SCOPED_TRACE(feed.filename().string());
        std::ifstream in(feed, std::ios::binary);
        std::stringstream body;
        body << in.rdbuf();
        auto parsed = xml::Document::parse(body.str());
        ASSERT_TRUE(parsed.ok());
        // The plain-path switch stays as set after the call, so the lambda does all its mapping
        // between the two calls and turns plain paths back on before it returns.
        auto map = [&](bool plain) {
            xml::setPlainPathsEnabled(plain);
            fnd::Value channel = vtest::okValue(
                VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(parsed.value()->documentNode()));
            fnd::Array each;
            for (const xml::Node& item : parsed.value()->documentNode().select("./rss/channel/item"))
                each.push_back(vtest::okValue(VLXMLDictonarySerializer::dictionaryFromNode<VLItem>(item)));
            xml::setPlainPathsEnabled(true);
            return std::make_pair(channel, fnd::Value(std::move(each)));
        };
        auto [plainChannel, plainItems] = map(true);
        auto [engineChannel, engineItems] = map(false);
        ASSERT_TRUE(plainChannel.isDictionary());
        // Two dictionaries that had both lost their values would still be equal, so a real guid is
        // required as well.
        EXPECT_FALSE(fnd::isEmpty(plainChannel[VLChannelAttributes::guid]));
        EXPECT_EQ(plainChannel, engineChannel);
        EXPECT_EQ(plainItems, engineItems);
        items += plainItems.arrayItems().size();
    }
    // Empty item arrays would compare equal too; the total shows that items were really mapped.
    EXPECT_GT(items, 50u);
}

}  // namespace

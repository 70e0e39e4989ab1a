/*
 * Checks how a table of properties and paths turns an XML node into a dictionary. For each
 * property the prefix and its key path form an XPath evaluated from the given node, and the first
 * node's text or a transformer's result becomes the value. The tests parse one of the fixed texts,
 * run the mapping and compare the dictionary or the error code. One description is shared by
 * several tests, and the others are built where they are used.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "xml/ModelAdapter.h"

namespace {

constexpr const char* kErrorDocument = R"(<result>
  <status>failure</status>
  <errorCode>TS1005</errorCode>
  <userMessage>Not available in your region</userMessage>
  <systemMessage>geo</systemMessage>
</result>)";

// Only the first media:content has a status and a note, so paths over the two elements find two
// nodes, one or none. The thumbnail has attributes but no text.
constexpr const char* kGroup =
    R"(<rss xmlns:media="http://search.yahoo.com/mrss/" xmlns:tessaro="urn:tessaro">
  <media:group>
    <media:content url="a.m3u8" duration="5400" media:status="active"><note>first</note></media:content>
    <media:content url="b.ism" duration="5400"/>
    <media:thumbnail url="t.jpg" profile="LUMENO-THUMB"/>
  </media:group>
</rss>)";

// ASSERT macros need a void function, so a failed parse is recorded with EXPECT and gives a null
// pointer. Callers use the result at once, so the text passed in must be well-formed.
std::shared_ptr<xml::Document> parse(const char* text) {
    auto parsed = xml::Document::parse(text);
    EXPECT_TRUE(parsed.ok());
    return parsed.valueOr(nullptr);
}

const xml::ModelDescription& errorResponseDescription() {
    static const xml::ModelDescription description{
        .className = "VLErrorResponse",
        .xpathPrefix = "result/",
        .properties = {"status", "errorCode", "userMessage", "systemMessage"},
        .keyPaths = {{"status", "status"},
                     {"errorCode", "errorCode"},
                     {"userMessage", "userMessage"},
                     {"systemMessage", "systemMessage"}},
    };
    return description;
}

TEST(XMLModelAdapter, MapsTheErrorDocument) {
    auto doc = parse(kErrorDocument);
    // The prefix "result/" steps down to a child, so the mapping starts at the document node; from
    // the result element itself the paths would find nothing.
    auto mapped = xml::dictionaryFromNode(doc->documentNode(), errorResponseDescription());
    ASSERT_TRUE(mapped.ok()) << mapped.error()->description();
    EXPECT_EQ(mapped.value(), fnd::Value::dictionary({{"status", "failure"},
                                                      {"errorCode", "TS1005"},
                                                      {"userMessage", "Not available in your region"},
                                                      {"systemMessage", "geo"}}));

    // Another document is not an error: its properties are simply absent.
    auto other = parse("<rss><channel/></rss>");
    auto empty = xml::dictionaryFromNode(other->documentNode(), errorResponseDescription());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isDictionary());
    EXPECT_EQ(empty.value().count(), 0u);
}

TEST(XMLModelAdapter, AppliesTheTableRules) {
    auto doc = parse(kGroup);
    // The context is the group itself. The prefix self::media:group/ keeps it only if it has that
    // name, and the key paths then go on to its children.
    xml::Node group = doc->rootElement().child("media:group");
    // The transformer below captures this by reference and fills it during the mapping, so it has
    // to outlive that call.
    xml::NodeSet seen;
    const xml::ModelDescription description{
        .className = "Sample",
        .xpathPrefix = "self::media:group/",
        .properties = {"media:thumbnail", "firstURL", "durations", "skipped", "missing", "status",
                       "undeclared", "nothing", "note"},
        .keyPaths = {{"firstURL", "media:content/@url"},
                     {"durations", "media:content/@duration"},
                     {"skipped", std::nullopt},
                     {"missing", "media:price/@price"},
                     {"status", "media:content/@media:status"},
                     {"undeclared", "other:content"},
                     {"nothing", "media:content/@url"},
                     {"note", "media:content/note/text()"}},
        .transformers = {{"durations",
                          [&](const xml::NodeSet& nodes) {
                              seen = nodes;
                              // Both durations are text and are added as integers: 0 + 5400 + 5400
                              // = 10800.
                              fnd::Value sum = 0;
                              for (const auto& n : nodes)
                                  sum = sum.integerValue() + fnd::Value(n.stringValue()).integerValue();
                              return sum;
                          }},
                         {"nothing", [](const xml::NodeSet&) { return fnd::Value(); }}},
    };
    auto mapped = xml::dictionaryFromNode(group, description);
    ASSERT_TRUE(mapped.ok()) << mapped.error()->description();
    const fnd::Value& v = mapped.value();

    EXPECT_EQ(v["media:thumbnail"], "") << "unlisted: its own name is the path; an empty element gives \"\"";
    EXPECT_EQ(v["firstURL"], "a.m3u8") << "without a transformer: the first node's string value";
    EXPECT_EQ(v["durations"], 10800) << "the transformer receives every node";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].stringValue(), "5400");
    EXPECT_EQ(v["status"], "active");
    EXPECT_EQ(v["note"], "first");
    // Four ways to have no value: no key path, a path that finds nothing, a prefix the document
    // does not declare, and a transformer that returns an empty value. None of them fails the
    // mapping.
    for (const char* absent : {"skipped", "missing", "undeclared", "nothing"})
        EXPECT_TRUE(v[absent].isAbsent()) << absent;
    // Nine properties less the four absent ones: those are left out of the dictionary, not stored
    // as empty entries.
    EXPECT_EQ(v.count(), 5u);
}

TEST(XMLModelAdapter, FailuresAreErrors) {
    auto doc = parse(kGroup);
    xml::Node group = doc->rootElement().child("media:group");
    struct Case {
        const char* name;
        xml::ModelDescription description;
        int code;
    };
    // In turn: a predicate left open, so the path cannot be compiled; an exception that must come
    // back as an error instead of leaving the call; and a key path for "ulr", which is not among
    // the properties.
    const Case cases[] = {
        {"bad path",
         {.className = "Bad",
          .xpathPrefix = "self::media:group/",
          .properties = {"url"},
          .keyPaths = {{"url", "media:content[@"}}},
         xml::ErrorCode::XPathFailed},
        {"throwing transformer",
         {.className = "Throws",
          .xpathPrefix = "self::media:group/",
          .properties = {"media:content"},
          .transformers = {{"media:content",
                            [](const xml::NodeSet&) -> fnd::Value { throw std::runtime_error("bad"); }}}},
         xml::ErrorCode::TransformerFailed},
        {"table names an unknown property",
         {.className = "Typo",
          .xpathPrefix = "self::media:group/",
          .properties = {"url"},
          .keyPaths = {{"ulr", "@url"}}},
         xml::ErrorCode::InvalidModelDescription},
    };
    for (const Case& c : cases) {
        auto mapped = xml::dictionaryFromNode(group, c.description);
        ASSERT_FALSE(mapped.ok()) << c.name;
        EXPECT_EQ(mapped.error()->domain(), xml::kErrorDomain) << c.name;
        EXPECT_EQ(mapped.error()->code(), c.code) << c.name;
    }

    // A default-constructed node is an error of its own, unlike a real node where no path matches,
    // which gives an empty dictionary.
    auto onEmpty = xml::dictionaryFromNode(xml::Node(), errorResponseDescription());
    ASSERT_FALSE(onEmpty.ok());
    EXPECT_EQ(onEmpty.error()->code(), xml::ErrorCode::InvalidNode);
}

TEST(XMLModelAdapter, PathForProperty) {
    const auto& d = errorResponseDescription();
    EXPECT_EQ(xml::xpathForProperty(d, "status"), "result/status");
    // "other" is not among the properties and still gets a path, the prefix plus its own name.
    EXPECT_EQ(xml::xpathForProperty(d, "other"), "result/other");
    // A key path of nullopt gives no path at all, rather than falling back to the property's name.
    xml::ModelDescription skip{.xpathPrefix = "p/", .properties = {"a"}, .keyPaths = {{"a", std::nullopt}}};
    EXPECT_EQ(xml::xpathForProperty(skip, "a"), std::nullopt);
}

}  // namespace

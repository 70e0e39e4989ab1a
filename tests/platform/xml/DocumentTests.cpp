/*
 * Parses a small feed and checks what can be read from it by walking nodes and by XPath, and which
 * inputs and expressions are refused. Results come back as a value or an error with a code, so a
 * test looks at ok() before it takes the value. Namespace prefixes are the recurring theme:
 * element lookup goes by the name as written, while XPath knows the prefixes declared on the root
 * element. Node lifetime is covered as well, for a node that outlives its document handle and for
 * a copied element.
 */
#include <gtest/gtest.h>

#include <string>

#include "xml/Document.h"

namespace {

// A catalogue page in the feed's shape: the prefixes are declared on the root element, except "late",
// which only an inner element declares.
constexpr const char* kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/" xmlns:tessaro="urn:tessaro">
  <channel>
    <guid>folder-1</guid>
    <title>Films &amp; series</title>
    <tessaro:totalResults>42</tessaro:totalResults>
    <item>
      <title>First <![CDATA[<b>bold</b>]]> title</title>
      <media:group>
        <media:content url="https://cdn.example/a.m3u8" media:status="active" profile="VTLM-HLS-FPS"/>
        <media:content url="https://cdn.example/a.ism"/>
      </media:group>
      <late:thing xmlns:late="urn:late">inner</late:thing>
    </item>
    <item><title>Second</title></item>
  </channel>
</rss>)";

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed parse
// the result is a null pointer.
std::shared_ptr<xml::Document> parseFeed() {
    auto parsed = xml::Document::parse(kFeed);
    EXPECT_TRUE(parsed.ok()) << (parsed.error() ? parsed.error()->description() : "");
    return parsed.valueOr(nullptr);
}

TEST(XMLDocument, NavigatesElementsAttributesAndText) {
    auto doc = parseFeed();
    xml::Node root = doc->rootElement();
    EXPECT_EQ(root.name(), "rss");
    EXPECT_EQ(root.attribute("version"), "2.0");
    // The root element's parent is the document node, not an empty node.
    EXPECT_EQ(root.parent().type(), xml::NodeType::Document);

    xml::Node channel = root.child("channel");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel.children("item").size(), 2u);
    // The entity is decoded: "&amp;" in the source reads as "&".
    EXPECT_EQ(channel.child("title").stringValue(), "Films & series");
    EXPECT_EQ(channel.child("tessaro:totalResults").stringValue(), "42");
    EXPECT_FALSE(channel.child("totalResults")) << "a plain name matches only an element without a prefix";

    xml::Node item = channel.child("item");
    // Three pieces are joined: "First ", the CDATA content and " title". The tags inside the CDATA
    // stay plain characters and do not become elements.
    EXPECT_EQ(item.child("title").stringValue(), "First <b>bold</b> title") << "text and CDATA, in order";
    xml::Node content = item.child("media:group").child("media:content");
    EXPECT_EQ(content.qualifiedName(), "media:content");
    EXPECT_EQ(content.namespaceURI(), "http://search.yahoo.com/mrss/");
    EXPECT_EQ(content.attribute("media:status"), "active");
    // Attributes follow the rule for elements: without its prefix, media:status is not found.
    EXPECT_EQ(content.attribute("status"), std::nullopt);
    EXPECT_EQ(content.attribute("missing"), std::nullopt);
    // The three are url, media:status and profile.
    EXPECT_EQ(content.attributes().size(), 3u);
    // Going up twice gives a new handle, which still equals item: nodes compare by what they refer
    // to.
    EXPECT_EQ(content.parent().parent(), item);
}

TEST(XMLDocument, XPathUsesTheRootElementsNamespaces) {
    auto doc = parseFeed();
    auto items = doc->documentNode().evaluate("./rss/channel/item");
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items.value().size(), 2u);

    const xml::Node& first = items.value()[0];
    // The path is relative to the first item. "self::item" keeps that node because its name
    // matches, and the rest reaches the url of both media:content elements, in document order.
    auto urls = first.evaluate("self::item/media:group/media:content/@url");
    ASSERT_TRUE(urls.ok());
    ASSERT_EQ(urls.value().size(), 2u);
    EXPECT_EQ(urls.value()[0].type(), xml::NodeType::Attribute);
    EXPECT_EQ(urls.value()[0].stringValue(), "https://cdn.example/a.m3u8");
    EXPECT_EQ(urls.value()[1].stringValue(), "https://cdn.example/a.ism");

    auto status = first.evaluate("media:group/media:content/@media:status");
    ASSERT_TRUE(status.ok());
    // Two media:content elements match the path, but only the first has the attribute.
    ASSERT_EQ(status.value().size(), 1u);
    EXPECT_EQ(status.value()[0].stringValue(), "active");

    auto texts = doc->rootElement().evaluate("channel/tessaro:totalResults/text()");
    ASSERT_TRUE(texts.ok());
    ASSERT_EQ(texts.value().size(), 1u);
    EXPECT_EQ(texts.value()[0].type(), xml::NodeType::Text);
    EXPECT_EQ(texts.value()[0].stringValue(), "42");

    auto none = first.evaluate("media:nothing");
    ASSERT_TRUE(none.ok()) << "a path that finds nothing is not a failure";
    EXPECT_TRUE(none.value().empty());
}

TEST(XMLDocument, UndeclaredPrefixFindsNothing) {
    auto doc = parseFeed();
    xml::Node item = doc->rootElement().child("channel").child("item");
    ASSERT_TRUE(item.child("late:thing")) << "the element exists, its prefix is declared below the root";

    // The prefix is declared on an inner element, declared nowhere, or used in a later step of the
    // path. XPath does not look at declarations below the root, so the three fail alike.
    for (const char* path : {"late:thing", "nowhere:thing", "self::item/late:thing/text()"}) {
        auto result = item.evaluate(path);
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error()->domain(), xml::kErrorDomain);
        EXPECT_EQ(result.error()->code(), xml::ErrorCode::UndefinedNamespacePrefix) << path;
        // For the same failure select gives an empty list, so a caller who must tell an error from
        // no match needs evaluate.
        EXPECT_TRUE(item.select(path).empty()) << path;
    }
}

TEST(XMLDocument, FailedEvaluationsAreErrors) {
    auto doc = parseFeed();
    xml::Node root = doc->rootElement();
    struct Case {
        const char* expression;
        int code;
    };
    // The first expression is malformed and the last is empty. The middle one is valid XPath but
    // yields a number instead of nodes, and it gets the same code.
    for (const Case& c :
         {Case{"channel/[", xml::ErrorCode::XPathFailed},
          Case{"count(channel/item)", xml::ErrorCode::XPathFailed}, Case{"", xml::ErrorCode::XPathFailed}}) {
        auto result = root.evaluate(c.expression);
        ASSERT_FALSE(result.ok()) << c.expression;
        EXPECT_EQ(result.error()->code(), c.code) << c.expression;
    }
    // A default-constructed node belongs to no document, which is reported as InvalidNode even
    // though the expression is fine.
    auto onEmpty = xml::Node().evaluate("channel");
    ASSERT_FALSE(onEmpty.ok());
    EXPECT_EQ(onEmpty.error()->code(), xml::ErrorCode::InvalidNode);
}

TEST(XMLDocument, NodesKeepTheirDocumentAlive) {
    // Declared outside the block so that it outlives the document handle inside it.
    xml::Node title;
    {
        auto doc = parseFeed();
        title = doc->rootElement().child("channel").child("item").child("title");
    }  // the last Document handle is gone
    EXPECT_EQ(title.stringValue(), "First <b>bold</b> title");
    // Walking upwards works too, so the whole tree is still there and not just this node.
    EXPECT_EQ(title.parent().name(), "item");
    EXPECT_EQ(title.root().name(), "rss");
}

TEST(XMLDocument, CopyIsIndependentAndKeepsRootNamespaces) {
    xml::Node copy;
    xml::Node original;
    {
        auto doc = parseFeed();
        original = doc->rootElement().child("channel").child("item");
        copy = original.copy();
    }
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.document(), original.document());
    // The copied item is the root of a new document, cut off from the channel that held the
    // original.
    EXPECT_EQ(copy.root(), copy);
    EXPECT_EQ(copy.parent().type(), xml::NodeType::Document);
    original = xml::Node();  // drop the source document entirely

    // "media" was declared on rss, which is not part of the copy, so the path works only because
    // the declarations came along.
    auto urls = copy.evaluate("self::item/media:group/media:content/@url");
    ASSERT_TRUE(urls.ok()) << urls.error()->description();
    EXPECT_EQ(urls.value().size(), 2u);
    // "tessaro" is used by no copied node, but paths on the copy still see the original root's prefixes.
    auto tessaro = copy.evaluate("tessaro:missing");
    // Nothing matches this path, but success shows the prefix is known; an unknown one would give
    // UndefinedNamespacePrefix.
    EXPECT_TRUE(tessaro.ok());
    EXPECT_TRUE(copy.xmlString().find("<media:content url=\"https://cdn.example/a.m3u8\"") !=
                std::string::npos);

    EXPECT_FALSE(copy.evaluate("title/text()").value().front().copy()) << "only elements are copied";
}

TEST(XMLDocument, RefusesBadInput) {
    struct Case {
        std::string data;
        int code;
    };
    // 300 balanced levels, so the nesting depth is the one ground for refusing this text.
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "<a>";
        for (int i = 0; i < 300; ++i) s += "</a>";
        return s;
    }();
    // Empty text, crossed tags, plain text, two root elements and excessive depth share one code.
    const Case cases[] = {
        {"", xml::ErrorCode::ParseFailed},
        {"<a><b></a>", xml::ErrorCode::ParseFailed},
        {"not xml at all", xml::ErrorCode::ParseFailed},
        {"<a/><b/>", xml::ErrorCode::ParseFailed},
        {deep, xml::ErrorCode::ParseFailed},  // libxml2's depth limit stays on
    };
    for (const Case& c : cases) {
        auto parsed = xml::Document::parse(c.data);
        // Cut to 40 characters because the deep case is 300 * 3 + 300 * 4 = 2100 characters long.
        ASSERT_FALSE(parsed.ok()) << c.data.substr(0, 40);
        EXPECT_EQ(parsed.error()->code(), c.code) << c.data.substr(0, 40);
    }

    xml::ParseOptions small;
    // The first text is 6 + 10 + 7 = 23 bytes and exceeds the limit of 16; the second is 6 + 2 + 7
    // = 15 and passes.
    small.maxBytes = 16;
    auto tooLarge = xml::Document::parse("<root>0123456789</root>", small);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error()->code(), xml::ErrorCode::DocumentTooLarge);
    EXPECT_TRUE(xml::Document::parse("<root>01</root>", small).ok());
}

}  // namespace

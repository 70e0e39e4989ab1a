// Parsed documents live in memory of their own, reused once they are gone: documents made, kept and
// dropped in any order and on any thread keep their own content, and libxml2 used directly beside them
// works as before.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xml/Document.h"

namespace {

// A page of `items` items, each with attributes and texts, and one text longer than small blocks.
std::string page(const std::string& tag, int items, std::size_t longText = 0) {
    std::string xml = "<rss xmlns:media=\"urn:media\"><channel><guid>" + tag + "</guid>";
    if (longText) xml += "<long>" + std::string(longText, 'x') + "</long>";
    for (int i = 0; i < items; ++i) {
        const std::string n = tag + "-" + std::to_string(i);
        xml += "<item><guid>" + n + "</guid><title>Title &amp; " + n + "</title><media:content url=\"u-" + n +
               "\" width=\"" + std::to_string(i) + "\"/></item>";
    }
    return xml + "</channel></rss>";
}

std::shared_ptr<xml::Document> parsed(const std::string& xml) {
    auto result = xml::Document::parse(xml);
    EXPECT_TRUE(result.ok()) << (result.error() ? result.error()->description() : "");
    return result.valueOr(nullptr);
}

void expectPage(const std::shared_ptr<xml::Document>& doc, const std::string& tag, int items,
                std::size_t longText = 0) {
    ASSERT_TRUE(doc);
    xml::Node channel = doc->rootElement().child("channel");
    EXPECT_EQ(channel.child("guid").stringValue(), tag);
    EXPECT_EQ(channel.child("long").stringValue().size(), longText);
    xml::NodeSet all = channel.children("item");
    ASSERT_EQ(all.size(), static_cast<std::size_t>(items));
    for (int i : {0, items / 2, items - 1}) {
        const std::string n = tag + "-" + std::to_string(i);
        EXPECT_EQ(all[i].child("title").stringValue(), "Title & " + n);
        EXPECT_EQ(all[i].child("media:content").attribute("url"), "u-" + n);
        EXPECT_EQ(all[i].select("media:content/@width").front().stringValue(), std::to_string(i));
    }
}

TEST(XMLParsedMemory, DocumentsDroppedInAnyOrderLeaveTheOthersIntact) {
    // Large enough to span several blocks of memory; the long texts are larger than a small block.
    auto a = parsed(page("a", 8000, 200000));
    auto b = parsed(page("b", 50));
    auto c = parsed(page("c", 3000, 70000));
    xml::Node copied = a->rootElement().child("channel").copy();
    a.reset();  // its memory is reused by the next documents
    auto d = parsed(page("d", 9000));
    auto e = parsed(page("e", 10, 100000));
    c.reset();
    auto f = parsed(page("f", 4000));
    expectPage(b, "b", 50);
    expectPage(d, "d", 9000);
    expectPage(e, "e", 10, 100000);
    expectPage(f, "f", 4000);
    // A copy of a dropped document's element is a tree of its own.
    EXPECT_EQ(copied.child("long").stringValue().size(), 200000u);
    EXPECT_EQ(copied.children("item").back().child("media:content").attribute("url"), "u-a-7999");
}

TEST(XMLParsedMemory, DocumentsParsedOnOneThreadAreReadAndDroppedOnOthers) {
    std::vector<std::shared_ptr<xml::Document>> docs(4);
    std::vector<std::thread> parsers;
    for (int t = 0; t < 4; ++t) {
        parsers.emplace_back([&docs, t] {
            for (int round = 0; round < 20; ++round)
                docs[t] = parsed(page("t" + std::to_string(t), 200 + round, round % 3 ? 0 : 80000));
        });
    }
    for (auto& thread : parsers) thread.join();
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&docs, t] {
            expectPage(docs[t], "t" + std::to_string(t), 219, 0);
            docs[t].reset();
        });
    }
    for (auto& thread : readers) thread.join();
    expectPage(parsed(page("after", 100)), "after", 100);
}

TEST(XMLParsedMemory, FailedParsesAndLibxml2UsedDirectlyKeepWorkingBesideDocuments) {
    auto kept = parsed(page("kept", 500));
    for (const char* bad : {"<rss><channel></rss>", "", "<a>&undeclared;</a>", "<a b='1' b='2'/>"}) {
        auto result = xml::Document::parse(bad);
        ASSERT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.error()->code(), xml::ErrorCode::ParseFailed) << bad;
        // What libxml2 still remembers of the failure on this thread stays readable.
        if (const xmlError* last = xmlGetLastError(); last && last->message) {
            EXPECT_FALSE(std::string(last->message).empty());
        }
    }
    // libxml2's own tree, made and freed beside the documents.
    const std::string direct = page("direct", 300, 90000);
    for (int round = 0; round < 3; ++round) {
        xmlDocPtr doc =
            xmlReadMemory(direct.data(), static_cast<int>(direct.size()), nullptr, nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        auto between = parsed(page("between", 100));
        xmlFreeDoc(doc);
        expectPage(between, "between", 100);
    }
    expectPage(kept, "kept", 500);
}

}  // namespace

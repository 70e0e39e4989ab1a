// Evaluations reuse a document's XPath context and compiled expressions: nothing may carry over from
// one evaluation, document or thread to the next.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "xml/Document.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed parse is
// recorded and gives a null pointer, and the caller carries on with it.
std::shared_ptr<xml::Document> xPathReuseParse(const std::string& text) {
    auto parsed = xml::Document::parse(text);
    EXPECT_TRUE(parsed.ok()) << (parsed.error() ? parsed.error()->description() : "");
    return parsed.valueOr(nullptr);
}

// Keeps the order of the node set, so comparing with a vector checks count, order and text
// together.
std::vector<std::string> strings(const xml::NodeSet& nodes) {
    std::vector<std::string> out;
    for (const xml::Node& n : nodes) out.push_back(n.stringValue());
    return out;
}

// Titles and urls count from 0 while XPath positions count from 1: item[2] holds t1 and u1. The
// media prefix is bound on the root element only.
std::string page(int items) {
    std::string x = "<rss xmlns:media=\"urn:media\"><channel>";
    for (int i = 0; i < items; ++i)
        x += "<item><title>t" + std::to_string(i) + "</title><media:content url=\"u" + std::to_string(i) +
             "\"/></item>";
    return x + "</channel></rss>";
}

TEST(XMLXPathReuse, PrefixesAreResolvedPerDocument) {
    // The same expressions on documents that bind "media" differently, or not at all, in both orders.
    auto mrss = xPathReuseParse(
        "<r xmlns:media=\"urn:mrss\"><media:a>mrss</media:a><other:a "
        "xmlns:other=\"urn:other\">o</other:a></r>");
    // Here media names urn:other, and the URI the first document calls media goes by m. A prefix
    // binding kept from the first document would pick the wrong element and give mrss.
    auto other = xPathReuseParse(
        "<r xmlns:media=\"urn:other\"><m:a xmlns:m=\"urn:mrss\">mrss</m:a><media:a>other</media:a></r>");
    auto none = xPathReuseParse("<r><a>plain</a></r>");
    // The second round meets expressions that have already run against all three documents, the
    // failed one included.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(strings(mrss->rootElement().select("media:a")), std::vector<std::string>{"mrss"});
        EXPECT_EQ(strings(other->rootElement().select("media:a")), std::vector<std::string>{"other"});
        auto undeclared = none->rootElement().evaluate("media:a");
        ASSERT_FALSE(undeclared.ok());
        EXPECT_EQ(undeclared.error()->code(), xml::ErrorCode::UndefinedNamespacePrefix);
        // The failure just before must not spoil the next evaluation on the same document.
        EXPECT_EQ(strings(none->rootElement().select("a")), std::vector<std::string>{"plain"});
    }
}

TEST(XMLXPathReuse, NothingCarriesOverBetweenEvaluations) {
    auto doc = xPathReuseParse(page(3));
    xml::Node channel = doc->rootElement().child("channel");
    // The failing evaluations come first in each round, so an error or a context left behind by
    // them would show in the selects below.
    for (int round = 0; round < 2; ++round) {
        auto undeclared = channel.evaluate("nowhere:item");
        ASSERT_FALSE(undeclared.ok());
        EXPECT_EQ(undeclared.error()->code(), xml::ErrorCode::UndefinedNamespacePrefix);
        // The first does not parse. The second is valid XPath but gives a number instead of a node
        // set, and both report the same code.
        for (const char* failing : {"item[", "count(item)"}) {
            auto failed = channel.evaluate(failing);
            ASSERT_FALSE(failed.ok()) << failing;
            EXPECT_EQ(failed.error()->code(), xml::ErrorCode::XPathFailed) << failing;
        }

        // Context node, size and position come from this evaluation alone.
        EXPECT_EQ(strings(channel.select("item[2]/title")), std::vector<std::string>{"t1"});
        EXPECT_EQ(strings(channel.select("item[last()]/title")), std::vector<std::string>{"t2"});
        // Index 1 counts from 0, so this is the node that item[2] selects.
        xml::Node second = channel.children("item")[1];
        EXPECT_EQ(strings(second.select("title")), std::vector<std::string>{"t1"});
        // Evaluated on one item, self::item gives a set of one, so position and last are both 1. A
        // size of 3 left over from the channel's items would make the test false and the result
        // empty.
        EXPECT_EQ(strings(second.select("self::item[position() = last()]/title")),
                  std::vector<std::string>{"t1"});
        EXPECT_EQ(strings(second.select("media:content/@url")), std::vector<std::string>{"u1"});
    }
}

TEST(XMLXPathReuse, ManyDistinctExpressions) {
    // More expressions than are kept compiled: each still gives its own result, before and after.
    auto doc = xPathReuseParse(page(1500));
    xml::Node channel = doc->rootElement().child("channel");
    for (int round = 0; round < 2; ++round) {
        // The first round runs all 1500 expressions in turn; the second takes every seventh (1, 8,
        // 15 up to 1499), so it comes back to expressions first used long before.
        for (int i = 1; i <= 1500; i += round ? 7 : 1) {
            auto titles = strings(channel.select("item[" + std::to_string(i) + "]/title"));
            // ASSERT ends the test at the first wrong title instead of reporting up to 1500 of
            // them.
            ASSERT_EQ(titles, std::vector<std::string>{"t" + std::to_string(i - 1)}) << i;
        }
    }
}

TEST(XMLXPathReuse, ConcurrentReadersOfOneDocument) {
    // Parsed on one thread, read from several at once, then released on another.
    std::shared_ptr<xml::Document> doc;
    // Joined at once, so the parsing thread is gone before its document is used.
    std::thread([&] { doc = xPathReuseParse(page(50)); }).join();
    ASSERT_TRUE(doc);
    const xml::NodeSet items = doc->documentNode().select("./rss/channel/item");
    ASSERT_EQ(items.size(), 50u);

    constexpr int kThreads = 4;
    // One slot for each thread, written by that thread alone, so the counters need no lock. They
    // are read after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Twenty rounds over 50 items with three evaluations each make 3000 for each thread,
            // on nodes the threads share.
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    const std::string n = std::to_string(i);
                    if (strings(items[i].select("self::item/title")) != std::vector<std::string>{"t" + n})
                        ++mismatches[t];
                    if (strings(items[i].select("media:content/@url")) != std::vector<std::string>{"u" + n})
                        ++mismatches[t];
                    if (items[i].evaluate("undeclared:x").error()->code() !=
                        xml::ErrorCode::UndefinedNamespacePrefix)
                        ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;

    // Taken before the test lets go of its document pointer. From then on the nodes must work
    // without it, also on a thread that has not touched the document before.
    xml::Node title = items[7].child("title");
    doc.reset();
    std::thread([&] { EXPECT_EQ(strings(title.select("text()")), std::vector<std::string>{"t7"}); }).join();
}

}  // namespace

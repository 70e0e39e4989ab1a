// Plain paths walked over the tree give the XPath engine's answer: the same nodes in the same order,
// the same error for an undeclared prefix, and every other expression still goes to the engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/Document.h"

namespace {

// The nodes (by identity, in order) or the error code of one evaluation.
struct Answer {
    std::vector<xml::Node> nodes;
    // 0 stands for success, so two answers without nodes still differ if one of them failed.
    int error = 0;
    bool operator==(const Answer&) const = default;
};

// The switch is set outside the node and outlives the call, so it is turned on again right after
// the evaluation; otherwise later checks would compare the engine with itself. A failed evaluation
// gives an empty set together with its code.
Answer answer(const xml::Node& context, const std::string& expression, bool plain) {
    xml::setPlainPathsEnabled(plain);
    xml::XPathResult result = context.evaluate(expression);
    xml::setPlainPathsEnabled(true);
    return {result.valueOr(xml::NodeSet{}), result.ok() ? 0 : result.error()->code()};
}

// Evaluates every expression twice from each context, with plain paths on and off, and requires
// equal nodes, order and error code.
TEST(XMLPlainPaths, AnswerAsTheEngineDoes) {
    // The names are chosen to collide: media and m2 share one namespace, inner binds media to
    // another, and x puts its content child in a default namespace. The item has three attributes
    // called a, told apart by namespace alone, and the title mixes text, CDATA and an element.
    auto parsed = xml::Document::parse(
        R"(<rss xmlns:media="urn:media" xmlns:m2="urn:media" xmlns:t="urn:t"><channel>)"
        R"(<item a="1" media:a="2" t:a="3"><title>one<![CDATA[ & two]]><b>x</b> three</title>)"
        R"(<media:content url="u1"/><m2:content url="u2"/><content url="plain"/>)"
        R"(<inner xmlns:media="urn:other"><media:content url="other"/></inner>)"
        R"(<x xmlns="urn:default"><content url="defaulted"/></x></item>)"
        R"(<item><title>second</title><media:content url="u3"/></item></channel></rss>)");
    ASSERT_TRUE(parsed.ok());
    const xml::Node document = parsed.value()->documentNode();
    const xml::Node item = document.select("./rss/channel/item").front();
    // Plain paths stand beside expressions that need the engine, such as predicates, unions and
    // count(), and beside malformed ones such as "", "./" and "title/", where both ways must
    // report the same error.
    const std::vector<std::string> expressions = {"./rss/channel/item",
                                                  "./rss/channel/item/title",
                                                  "rss/channel/item/media:content",
                                                  "./rss/channel/title",
                                                  "media:content",
                                                  "m2:content",
                                                  "content",
                                                  "content/@url",
                                                  "media:content/@url",
                                                  "@a",
                                                  "@media:a",
                                                  "@t:a",
                                                  "@missing",
                                                  "title/text()",
                                                  "text()",
                                                  "title/b/text()",
                                                  "self::item/title",
                                                  "self::rss",
                                                  "self::item/media:content",
                                                  ".",
                                                  "./title",
                                                  "inner/media:content",
                                                  "x/content",
                                                  "undeclared:content",
                                                  "self::undeclared:item",
                                                  "@undeclared:a",
                                                  "title/@a/text()",
                                                  "title[1]",
                                                  "//title",
                                                  "*",
                                                  "../item",
                                                  "count(title)",
                                                  "title | content",
                                                  "xml:lang",
                                                  "@*",
                                                  "./",
                                                  "",
                                                  "title/",
                                                  "node()"};
    // The context changes the answer: "title/text()" finds text from the item but nothing from the
    // document node or the title, and "self::item/title" applies to the item alone.
    for (const xml::Node& context : {document, item, item.child("title")}) {
        for (const std::string& expression : expressions) {
            SCOPED_TRACE(expression);
            Answer plain = answer(context, expression, true);
            Answer engine = answer(context, expression, false);
            EXPECT_EQ(plain.error, engine.error);
            EXPECT_TRUE(plain == engine) << plain.nodes.size() << " nodes against " << engine.nodes.size();
        }
    }
    // The plain answer is the one expected, not merely the engine's.
    std::vector<std::string> urls;
    // Three direct children are called content, but the third is in no namespace, and the one
    // under inner is not a direct child, so u1 and u2 remain.
    for (const xml::Node& n : item.select("media:content/@url")) urls.push_back(n.stringValue());
    EXPECT_EQ(urls, (std::vector<std::string>{"u1", "u2"})) << "by namespace, not by prefix";
    EXPECT_EQ(item.evaluate("undeclared:content").error()->code(), xml::ErrorCode::UndefinedNamespacePrefix);
}

// A table of single steps finds, in one walk, what each step finds alone through the engine; an
// undeclared prefix finds nothing there instead of failing.
TEST(XMLPlainPaths, StepTablesAnswerEachStepAsTheEngineDoes) {
    // The item holds two titles, text of its own between elements, an empty attribute and an empty
    // element, so that first values, repeated matches and empty strings can be told apart.
    auto parsed = xml::Document::parse(
        R"(<rss xmlns:media="urn:media" xmlns:m2="urn:media"><channel>)"
        R"(<item a="1" media:a="2" empty=""><title>one<![CDATA[ & two]]><b>x</b> three</title>)"
        R"(<media:content url="u1"/>text<m2:content url="u2"/><content url="plain"/><title>2</title>)"
        R"(<inner xmlns:media="urn:other"><media:content url="other"/></inner><none/></item>)"
        R"(</channel></rss>)");
    ASSERT_TRUE(parsed.ok());
    const xml::Node item = parsed.value()->documentNode().select("./rss/channel/item").front();
    // Results are matched to steps by index, so the order of the paths matters, and a path listed
    // twice must be answered twice.
    const std::vector<std::vector<std::string>> tables = {
        {"title", "media:content", "m2:content", "content", "@a", "@media:a", "@empty", "@missing", "text()",
         "none", "inner", "self::item", "self::title", "undeclared:content", "@undeclared:a"},
        // Attribute steps out of the attributes' order; one attribute named by two steps, and by two
        // prefixes of one namespace.
        {"@empty", "@m2:a", "@a"},
        {"@a", "@empty", "@a", "@media:a", "@m2:a", "@missing"},
    };
    for (const std::vector<std::string>& paths : tables) {
        auto table = xml::StepTable::compile(paths);
        ASSERT_TRUE(table);
        // A parsed document compares names by their interned strings; a copy has no dictionary and
        // compares them as text. One table serves both documents.
        for (const xml::Node& node : {item, item.copy()}) {
            SCOPED_TRACE(node == item ? "parsed" : "copied");
            // One set per step, in the order the paths were compiled.
            const std::vector<xml::NodeSet> found = node.evaluate(*table);
            ASSERT_EQ(found.size(), paths.size());
            // Sets handed in again are emptied first, whatever they held.
            std::vector<xml::NodeSet> reused(paths.size() + 3, xml::NodeSet{item, item});
            // The vector starts with three sets too many and two nodes in each, so equality with
            // found shows that it is cut to the table's size as well as cleared.
            node.evaluate(*table, reused);
            EXPECT_EQ(reused, found);
            // The marker stays where the visitor is not called for a step. It separates a step
            // without nodes from "@empty" or "none", whose first value is an empty string.
            std::vector<std::string> firsts(paths.size(), "(none)");
            // Assigning to a string copies the text, so firsts does not depend on how long the
            // view stays valid.
            node.visitFirstStringValues(*table,
                                        [&](std::size_t i, std::string_view value) { firsts[i] = value; });
            for (std::size_t i = 0; i < paths.size(); ++i) {
                SCOPED_TRACE(paths[i]);
                // The engine's error code is ignored here: for an undeclared prefix its answer
                // carries an empty set, which is what the table must give too.
                const Answer engine = answer(node, paths[i], false);
                EXPECT_EQ(found[i], engine.nodes);
                EXPECT_EQ(firsts[i], engine.nodes.empty() ? "(none)" : engine.nodes.front().stringValue());
                // Matching asks whether the node itself fits the step. Steps to children,
                // attributes or text do not match it, and self::title fails because the node is an
                // item.
                EXPECT_EQ(node.matches(*table, i), paths[i] == "self::item");
            }
            // Only the first table begins with "title". The value joins "one", the CDATA " & two",
            // the "x" inside b and " three"; the second title, "2", plays no part.
            if (paths[0] == "title") {
                EXPECT_EQ(firsts[0], "one & twox three") << "an element's text in full";
            }
        }
    }

    // "title" alone would compile, so each refusal is due to the second path: one unsuitable entry
    // rejects the whole table instead of being dropped from it.
    for (const char* path : {"title/b", ".", "@*", "//title", "title[1]", ""})
        EXPECT_FALSE(xml::StepTable::compile({"title", path})) << path << " is not one plain step";
}

}  // namespace

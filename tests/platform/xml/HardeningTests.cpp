// Hostile documents: entity expansion and external entities must stay harmless and bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "xml/Document.h"

namespace {

// Each entity after lol0 refers ten times to the one before it, so the top one stands for
// 10^levels copies of "lol": laughs(1) would expand to 30 characters, laughs(5) to 300,000. The
// top entity is used twice, in an attribute and in element text, so that both places are tested.
std::string laughs(int levels) {
    std::string dtd = "<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= levels; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    const std::string top = "&lol" + std::to_string(levels) + ";";
    return "<?xml version=\"1.0\"?><!DOCTYPE lolz [" + dtd + "]><lolz a=\"" + top + "\"><x>" + top +
           "</x></lolz>";
}

// Everything an XML text holds when read through the API: every node's string value.
std::string allText(const xml::Document& doc) {
    std::string out;
    // In XPath, node() on the child axis does not reach attributes, hence the union with //@*.
    // Nested text counts once per enclosing element: "<a><b>xy</b></a>" yields "xy" for a, for b
    // and for the text node. That makes the size check on a bomb stricter.
    for (const xml::Node& n : doc.documentNode().select("//node() | //@*")) out += n.stringValue();
    return out;
}

class XMLHardening : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test binaries running side by side out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("xml-hardening-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string writeFile(const std::string& name, const std::string& contents) {
        const auto path = folder_ / name;
        // The stream is a temporary, closed and flushed at the end of this statement, so the
        // contents are on disk before a parser could open the path.
        std::ofstream(path) << contents;
        return path.string();
    }

    std::filesystem::path folder_;
};

// Refusing the document and accepting it unexpanded both pass; what fails is a slow parse or text
// that has grown.
TEST_F(XMLHardening, EntityExpansionIsRefusedQuickly) {
    // A billion "lol"s, and a smaller bomb that would still expand a few hundred bytes into megabytes.
    for (int levels : {9, 5}) {
        const std::string bomb = laughs(levels);
        const auto start = std::chrono::steady_clock::now();
        auto parsed = xml::Document::parse(bomb);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << levels;
        if (parsed.ok()) {
            // With five levels the source is just under 500 bytes, while a single expanded
            // reference would hold 300,000, so even one substitution breaks this limit.
            EXPECT_LE(allText(*parsed.value()).size(), bomb.size()) << levels;
        } else {
            EXPECT_EQ(parsed.error()->code(), xml::ErrorCode::ParseFailed);
        }
    }
}

// One level is small enough for the parse to have to succeed, which shows that references are kept
// rather than the document refused.
TEST_F(XMLHardening, DeclaredEntitiesAreNotSubstituted) {
    auto parsed = xml::Document::parse(laughs(1));
    ASSERT_TRUE(parsed.ok()) << parsed.error()->description();
    xml::Node x = parsed.value()->rootElement().child("x");
    EXPECT_EQ(x.stringValue(), "");
    EXPECT_EQ(parsed.value()->rootElement().attribute("a"), "");
    EXPECT_EQ(x.xmlString(), "<x>&lol1;</x>") << "the reference stays a reference";

    // The predefined entities and character references are plain text, as always.
    auto plain = xml::Document::parse("<a b=\"&quot;&#x41;\">&lt;&amp;&gt;&#65;</a>");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.value()->rootElement().stringValue(), "<&>A");
    EXPECT_EQ(plain.value()->rootElement().attribute("b"), "\"A");
}

TEST_F(XMLHardening, ExternalFilesAreNeverRead) {
    const std::string secret = writeFile("secret.txt", "SECRET-MARKER");
    // The entity shows up only where it is referenced, but the attribute default would be added to
    // a bare <r/>. That is why one document below names this DTD and has no reference at all.
    const std::string dtd =
        writeFile("ext.dtd", "<!ENTITY fromdtd \"DTD-MARKER\"><!ATTLIST r d CDATA \"DEFAULT-MARKER\">");
    const std::string pe = writeFile("pe.dtd", "<!ENTITY fromPE \"PE-MARKER\">");
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + "\">]><r>&s;</r>",
        "<!DOCTYPE r [<!ENTITY s SYSTEM \"" + secret + "\">]><r><x>&s;</x></r>",
        "<!DOCTYPE r [<!ENTITY p SYSTEM \"file:///etc/passwd\">]><r>&p;</r>",
        "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + "\">]><r a=\"&s;\"/>",
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&fromdtd;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + pe + "\"> %p; ]><r>&fromPE;</r>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"file://" + secret +
            "\" parse=\"text\"/></r>",
    };
    for (const std::string& document : documents) {
        auto parsed = xml::Document::parse(document);
        if (!parsed.ok()) continue;  // refusing is harmless too
        // The string values and the serialised markup are both searched, since a marker could
        // appear in one and not in the other.
        const std::string text = allText(*parsed.value()) + parsed.value()->rootElement().xmlString();
        for (const char* marker : {"SECRET-MARKER", "DTD-MARKER", "DEFAULT-MARKER", "PE-MARKER", "root:"})
            EXPECT_EQ(text.find(marker), std::string::npos) << marker << " read through " << document;
    }
}

TEST_F(XMLHardening, NoNetworkAccess) {
    // A listener on loopback: a fetch of the entity, the DTD or the parameter entity would queue a
    // connection on it.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The zeroed port makes bind pick a free one, which getsockname reads back below for the URLs.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening has to start before the first parse, as a connection to a port that is only bound
    // is refused and would leave no trace.
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY h SYSTEM \"" + base + "/entity\">]><r>&h;</r>",
        "<!DOCTYPE r SYSTEM \"" + base + "/doc.dtd\"><r>x</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + base + "/pe.dtd\"> %p; ]><r/>",
    };
    for (const std::string& document : documents) {
        auto parsed = xml::Document::parse(document);
        // Reading all the text gives a fetch put off until access the chance to happen before the
        // poll.
        if (parsed.ok()) allText(*parsed.value());
    }
    pollfd pending{listener, POLLIN, 0};
    // The kernel completes a loopback connection without accept, so one made during the loop is
    // already queued and a zero timeout is enough. A result of 0 means nothing is waiting.
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "the parser connected to " << base;
    ::close(listener);
}

}  // namespace

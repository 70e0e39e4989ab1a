/*
 * Checks the XML writer in two ways: by exact strings for escaping and for a small document, and
 * by parsing the written text again for awkward values and misused calls. Each test that builds a
 * document makes its own Writer, chains calls on it and takes the text with finish(). That call
 * also closes the elements still open and leaves the writer empty, so a later str() gives nothing.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "xml/Document.h"
#include "xml/Writer.h"

namespace {

TEST(XMLWriter, EscapesTextAndAttributes) {
    struct Case {
        const char* input;
        const char* text;
        const char* attribute;
    };
    // The two forms differ for quotes, newline and tab, which an attribute needs as references: a
    // parser turns raw line breaks and tabs there into spaces. A carriage return is a reference in
    // both, as a parser would read a raw one as a newline. Control characters and malformed UTF-8
    // become U+FFFD (EF BF BD), one for each bad byte: in the C3 ( FF case the bracket survives
    // between two of them.
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
        {"\"quoted\" 'single'", "\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
        {"]]>", "]]&gt;", "]]&gt;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"line\nnext\ttab\rcr", "line\nnext\ttab&#13;cr", "line&#10;next&#9;tab&#13;cr"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xF0\x9F\x8E\xAC"},
        {"nul\x01\x1F", "nul\xEF\xBF\xBD\xEF\xBF\xBD", "nul\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bad\xC3(\xFF", "bad\xEF\xBF\xBD(\xEF\xBF\xBD", "bad\xEF\xBF\xBD(\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate, byte by byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xml::escapeText(c.input), c.text) << c.input;
        EXPECT_EQ(xml::escapeAttribute(c.input), c.attribute) << c.input;
    }
    // The length is given because a plain C string would end at the NUL. The expected literal is
    // split since b is a hex digit and would be read as part of the \xBD escape.
    EXPECT_EQ(xml::escapeText(std::string_view("a\0b", 3)),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(XMLWriter, WritesTheDeviceBody) {
    xml::Writer writer;
    writer.startElement("device")
        .element("type", "iOS")
        .element("deviceId", "6F9619FF-8B86-D011-B42D-00C04FC964FF")
        .element("deviceModel", "")
        .element("deviceName", "Kim's <phone> & \"tablet\"")
        .endElement();
    EXPECT_EQ(writer.depth(), 0u);
    // An empty value still gets a start and an end tag, and quotes stay as they are in text.
    EXPECT_EQ(
        writer.finish(),
        "<device><type>iOS</type><deviceId>6F9619FF-8B86-D011-B42D-00C04FC964FF</deviceId>"
        "<deviceModel></deviceModel><deviceName>Kim's &lt;phone&gt; &amp; \"tablet\"</deviceName></device>");
    EXPECT_EQ(writer.str(), "") << "finish hands the text out";
}

TEST(XMLWriter, HostileValuesRoundTrip) {
    const std::string values[] = {"</value><injected>", "a\"b'c&d", "]]><!--", "multi\nline\ttabs \r end",
                                  "&#x41;"};
    for (const std::string& value : values) {
        xml::Writer writer;
        // The request element is left open here; finish() closes it.
        writer.declaration().startElement("request");
        writer.startElement("setting").attribute("Name", value).text(value).endElement();
        auto parsed = xml::Document::parse(writer.finish());
        ASSERT_TRUE(parsed.ok()) << value;
        xml::Node root = parsed.value()->rootElement();
        // Exactly one child shows that the markup inside a value added no element of its own.
        ASSERT_EQ(root.children().size(), 1u) << value;
        xml::Node setting = root.child("setting");
        EXPECT_EQ(setting.attribute("Name"), value);
        EXPECT_EQ(setting.stringValue(), value);
    }
}

TEST(XMLWriter, MisuseStaysWellFormed) {
    fnd::LogCapture log;
    xml::Writer writer;
    writer.startElement("a").text("x").attribute("late", "ignored");
    // Neither name is valid, and the empty one is opened inside the element before it, so the root
    // still has one child element.
    writer.startElement("b c=\"1\"").attribute("1bad", "v").startElement("");
    const std::string out = writer.finish();  // closes "", b and a
    EXPECT_EQ(out.find("late"), std::string::npos);
    auto parsed = xml::Document::parse(out);
    ASSERT_TRUE(parsed.ok()) << out;
    EXPECT_EQ(parsed.value()->rootElement().name(), "a");
    EXPECT_EQ(parsed.value()->rootElement().children().size(), 1u);
    EXPECT_GE(log.count(fnd::LogLevel::Error), 3u);
    writer.endElement();  // nothing open: logged, no output
    EXPECT_EQ(writer.str(), "");
}

}  // namespace

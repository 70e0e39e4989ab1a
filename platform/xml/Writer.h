#pragma once
// Builds XML text for request bodies with every text and attribute value escaped, so that what a
// user typed can never change the shape of the document.
//
//   xml::Writer writer;
//   writer.startElement("device").element("type", type).element("deviceName", name).endElement();
//   request.body = writer.finish();  // "<device><type>...</type><deviceName>...</deviceName></device>"
//
//   writer.startElement("setting").attribute("Name", "subtitle").text(value).endElement();
//
// The output is always well-formed: characters that XML cannot carry (control characters, invalid
// UTF-8) become U+FFFD, and names are expected to be constants of the code (an invalid one is logged
// and its bad characters replaced).

#include <string>
#include <string_view>
#include <vector>

namespace xml {

// Element content: & < > escaped (and carriage returns, which a parser would drop).
std::string escapeText(std::string_view text);
// Attribute values: & < > " ' escaped, and tab, line feed and carriage return as character
// references so that they survive attribute-value normalisation.
std::string escapeAttribute(std::string_view value);

class Writer {
  public:
    // <?xml version="1.0" encoding="UTF-8"?>, before the first element.
    Writer& declaration();
    Writer& startElement(std::string_view name);
    // Only directly after startElement; later calls are a programmer error, logged and ignored.
    Writer& attribute(std::string_view name, std::string_view value);
    Writer& text(std::string_view text);
    Writer& endElement();
    // <name>text</name>
    Writer& element(std::string_view name, std::string_view text);

    // Closes the elements still open and hands out the text; the writer starts empty again.
    std::string finish();
    const std::string& str() const { return out_; }
    std::size_t depth() const { return open_.size(); }

  private:
    void closeStartTag();

    std::string out_;
    std::vector<std::string> open_;
    bool startTagOpen_ = false;
};

}  // namespace xml

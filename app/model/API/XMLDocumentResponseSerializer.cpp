/*
 * Validates an XML reply and parses its body, keeping the validation error and the parsed document
 * side by side in one result.
 */
#include "API/XMLDocumentResponseSerializer.h"

#include <set>
#include <string>

#include "xml/Document.h"

XMLDocumentResponseSerializer::XMLDocumentResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/xml", "text/xml", "application/rss+xml"});
}

net::ResponseObject XMLDocumentResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                                  const std::string& data) const {
    net::ResponseObject result;
    result.error = validateResponse(response, data).error();
    // The error set above stays in the result while parsing goes on, so a 500 reply with an XML
    // body ends with both error and object.
    if (result.error && result.error->is(fnd::kURLErrorDomain, fnd::URLError::CannotDecodeContentData))
        return result;
    auto parsed = xml::Document::parse(data);
    if (parsed.ok()) result.object = fnd::Value(parsed.value());
    return result;
}

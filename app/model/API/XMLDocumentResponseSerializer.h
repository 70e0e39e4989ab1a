#pragma once
// The reply serializer of the back-end client: XML bodies ("application/xml", "text/xml",
// "application/rss+xml") become an xml::Document reply object.
//
// A reply refused for its content type (−1016) gives no reply object. Any other reply, also one
// refused for its status, is parsed, so a 403 or 500 error document reaches the failure block; a body
// that is not well-formed XML gives no reply object and adds no error of its own (a 2xx reply then
// reaches the success block with nothing).

#include <memory>

#include "net/Serializers.h"

class XMLDocumentResponseSerializer : public net::XMLDocumentResponseSerializer {
  public:
    static std::shared_ptr<XMLDocumentResponseSerializer> serializer() {
        return std::make_shared<XMLDocumentResponseSerializer>();
    }
    XMLDocumentResponseSerializer();

    net::ResponseObject responseObject(const fnd::HTTPResponse& response,
                                       const std::string& data) const override;
};

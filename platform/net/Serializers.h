#pragma once
// Request and response serializers of a session.
//
// A request serializer builds a Request from a method, a URL string and a dictionary of parameters;
// for the methods in `HTTPMethodsEncodingParametersInURI` the parameters go into the query string
// (sorted by key, RFC 3986 escaping), otherwise into the body.
//
// A response serializer validates a reply (status 200–299, an accepted content type) and turns its body
// into a reply object. A reply refused for its status still gets its reply object, with the error −1011
// carrying the response; one refused for its content type gets the error −1016 and no reply object.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/Value.h"
#include "net/Request.h"

namespace net {

class RequestSerializer {
  public:
    static std::shared_ptr<RequestSerializer> serializer() { return std::make_shared<RequestSerializer>(); }
    virtual ~RequestSerializer() = default;

    // Fails with −1000 for a URL string that does not parse.
    fnd::Result<Request> requestWithMethod(const std::string& method, const std::string& URLString,
                                           const fnd::Dictionary& parameters) const;

    const std::set<std::string>& HTTPMethodsEncodingParametersInURI() const { return methodsInURI_; }
    void setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods) {
        methodsInURI_ = std::move(methods);
    }

    // Default headers added to every request (an empty value removes one).
    void setValue(const std::string& value, const std::string& headerField);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& headerField) const;

    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    CachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }

  protected:
    // Fills the body for methods whose parameters do not go into the URL.
    virtual void encodeBody(Request& request, const fnd::Dictionary& parameters) const;

  private:
    std::set<std::string> methodsInURI_{"GET", "HEAD", "DELETE"};
    std::vector<std::pair<std::string, std::string>> headers_;
    double timeoutInterval_ = 60.0;
    CachePolicy cachePolicy_ = CachePolicy::UseProtocolCachePolicy;
};

// Bodies as JSON ("application/json").
class JSONRequestSerializer : public RequestSerializer {
  public:
    static std::shared_ptr<JSONRequestSerializer> serializer() {
        return std::make_shared<JSONRequestSerializer>();
    }

  protected:
    void encodeBody(Request& request, const fnd::Dictionary& parameters) const override;
};

// A reply object and the error that goes with it.
struct ResponseObject {
    fnd::Value object;
    fnd::ErrorPtr error;
};

class ResponseSerializer {
  public:
    static std::shared_ptr<ResponseSerializer> serializer() { return std::make_shared<ResponseSerializer>(); }
    virtual ~ResponseSerializer() = default;

    // Status codes accepted, [first, last]; default 200–299.
    std::pair<int, int> acceptableStatusCodes() const { return statusCodes_; }
    void setAcceptableStatusCodes(std::pair<int, int> range) { statusCodes_ = range; }
    // Media types accepted; nothing means any.
    const std::optional<std::set<std::string>>& acceptableContentTypes() const { return contentTypes_; }
    void setAcceptableContentTypes(std::optional<std::set<std::string>> types) {
        contentTypes_ = std::move(types);
    }

    // The error of a refused reply (−1016 for the content type, checked first; −1011 for the status),
    // carrying the response; nothing for an accepted one.
    fnd::Result<void> validateResponse(const fnd::HTTPResponse& response, const std::string& data) const;

    // Runs off the main thread. The base hands back the body as a string.
    virtual ResponseObject responseObject(const fnd::HTTPResponse& response, const std::string& data) const;

  private:
    std::pair<int, int> statusCodes_{200, 299};
    std::optional<std::set<std::string>> contentTypes_;
};

// The body as bytes, whatever its type.
class DataResponseSerializer : public ResponseSerializer {
  public:
    static std::shared_ptr<DataResponseSerializer> serializer() {
        return std::make_shared<DataResponseSerializer>();
    }
    ResponseObject responseObject(const fnd::HTTPResponse& response, const std::string& data) const override;
};

// "application/json", "text/json", "text/javascript": an object or an array; anything else is −3840.
class JSONResponseSerializer : public ResponseSerializer {
  public:
    JSONResponseSerializer();
    static std::shared_ptr<JSONResponseSerializer> serializer() {
        return std::make_shared<JSONResponseSerializer>();
    }
    ResponseObject responseObject(const fnd::HTTPResponse& response, const std::string& data) const override;
};

// "application/xml", "text/xml", "application/rss+xml": an xml::Document (as a fnd::Object) or nothing
// when the body is not well-formed.
class XMLDocumentResponseSerializer : public ResponseSerializer {
  public:
    XMLDocumentResponseSerializer();
    static std::shared_ptr<XMLDocumentResponseSerializer> serializer() {
        return std::make_shared<XMLDocumentResponseSerializer>();
    }
    ResponseObject responseObject(const fnd::HTTPResponse& response, const std::string& data) const override;
};

// Images: the decoding is supplied by the graphics layer through setImageDecoder (bytes and screen
// scale in, an image object or nothing out).
class ImageResponseSerializer : public ResponseSerializer {
  public:
    using Decoder = std::function<std::shared_ptr<fnd::Object>(const std::string& data, double scale)>;
    ImageResponseSerializer();
    static std::shared_ptr<ImageResponseSerializer> serializer() {
        return std::make_shared<ImageResponseSerializer>();
    }
    static void setImageDecoder(Decoder decoder);
    ResponseObject responseObject(const fnd::HTTPResponse& response, const std::string& data) const override;

    double imageScale() const { return scale_; }
    void setImageScale(double scale) { scale_ = scale; }

  private:
    double scale_ = 2.0;
};

}  // namespace net

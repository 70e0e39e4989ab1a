/*
 * Turns a method, URL and parameters into a Request, and a reply into an object with its error. On
 * the way out, requestWithMethod copies the serializer's defaults, then puts the parameters into
 * the query or hands them to the virtual encodeBody. On the way in, each responseObject validates
 * first; the JSON, XML and image ones stop at a refused content type but go on after a refused
 * status, so an error reply can still carry its parsed body. The image decoder is shared by the
 * whole process and guarded by a mutex; other settings belong to each serializer.
 */
#include "net/Serializers.h"

#include <atomic>
#include <mutex>

#include "foundation/Json.h"
#include "foundation/Strings.h"
#include "foundation/URL.h"
#include "xml/Document.h"

namespace net {

namespace {

// Serves both Request and RequestSerializer. A replaced header keeps its position and the spelling
// of its name.
void setHeader(std::vector<std::pair<std::string, std::string>>& headers, const std::string& value,
               const std::string& field) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (fnd::equalsCaseInsensitive(it->first, field)) {
            if (value.empty())
                headers.erase(it);
            else
                it->second = value;
            // Leaving at the first match also matters because erase has invalidated the iterator.
            return;
        }
    }
    if (!value.empty()) headers.emplace_back(field, value);
}

fnd::ErrorPtr validationError(int code, std::string description, const fnd::HTTPResponse& response) {
    fnd::Dictionary info{{fnd::kLocalizedDescriptionKey, std::move(description)},
                         {fnd::kURLErrorFailingURLStringKey, response.url}};
    // The response is copied to the heap, since the error can outlive the caller's reference.
    return fnd::Error::make(fnd::kURLErrorDomain, code, std::move(info))
        ->withResponse(std::make_shared<fnd::HTTPResponse>(response));
}

std::mutex decoderMutex;
// Returns a reference to the one shared decoder; hold decoderMutex for as long as it is used.
ImageResponseSerializer::Decoder& imageDecoder() {
    static ImageResponseSerializer::Decoder decoder;
    return decoder;
}

}  // namespace

// MARK: Request

void Request::setValue(std::string value, std::string_view headerField) {
    setHeader(headers, value, std::string(headerField));
}

std::optional<std::string> Request::valueForHTTPHeaderField(std::string_view headerField) const {
    for (const auto& [name, value] : headers)
        if (fnd::equalsCaseInsensitive(name, headerField)) return value;
    return std::nullopt;
}

// MARK: RequestSerializer

fnd::Result<Request> RequestSerializer::requestWithMethod(const std::string& method,
                                                          const std::string& URLString,
                                                          const fnd::Dictionary& parameters) const {
    auto url = fnd::URL::parse(URLString);
    // A string without a scheme is refused too, such as a relative path that was not joined to a
    // base URL.
    if (!url || url->scheme().empty()) {
        return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::BadURL,
                                fnd::Dictionary{{fnd::kLocalizedDescriptionKey, "bad URL"},
                                                {fnd::kURLErrorFailingURLStringKey, URLString}});
    }
    Request request;
    request.method = method;
    request.url = URLString;
    request.timeoutInterval = timeoutInterval_;
    request.cachePolicy = cachePolicy_;
    // The defaults go in before encodeBody, which then finds a Content-Type set by the caller and
    // leaves it alone.
    request.headers = headers_;
    // The lookup is case-sensitive: with the default set, "get" is not found and its parameters go
    // into the body.
    if (methodsInURI_.count(method)) {
        request.url = fnd::appendingQueryString(URLString, parameters);
    } else {
        encodeBody(request, parameters);
    }
    return request;
}

void RequestSerializer::encodeBody(Request& request, const fnd::Dictionary& parameters) const {
    if (parameters.empty()) return;
    if (!request.valueForHTTPHeaderField("Content-Type"))
        request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.body = fnd::queryStringFromParameters(parameters);
}

void RequestSerializer::setValue(const std::string& value, const std::string& headerField) {
    // Affects requests built from now on; those already built hold their own copy.
    setHeader(headers_, value, headerField);
}

std::optional<std::string> RequestSerializer::valueForHTTPHeaderField(const std::string& headerField) const {
    for (const auto& [name, value] : headers_)
        if (fnd::equalsCaseInsensitive(name, headerField)) return value;
    return std::nullopt;
}

void JSONRequestSerializer::encodeBody(Request& request, const fnd::Dictionary& parameters) const {
    // Without parameters there is no body at all, not an empty "{}", and no Content-Type is added.
    if (parameters.empty()) return;
    if (!request.valueForHTTPHeaderField("Content-Type"))
        request.setValue("application/json", "Content-Type");
    request.body = fnd::toJSON(fnd::Value(parameters));
}

// MARK: ResponseSerializer

fnd::Result<void> ResponseSerializer::validateResponse(const fnd::HTTPResponse& response,
                                                       const std::string& data) const {
    // An empty body has no type to judge, so a 204 without a Content-Type passes. A set that is
    // present but empty refuses every non-empty body.
    if (contentTypes_ && !data.empty()) {
        const std::string type = response.mimeType();
        if (!contentTypes_->count(type))
            return validationError(fnd::URLError::CannotDecodeContentData,
                                   "Request failed: unacceptable content-type: " + type, response);
    }
    // The type has to be judged before the status: a 500 with an HTML page sent to the JSON
    // serializer must yield CannotDecodeContentData, the code by which responseObject knows not to
    // parse. Both bounds are inclusive, so by default 299 passes and 300 fails.
    if (response.statusCode < statusCodes_.first || response.statusCode > statusCodes_.second)
        return validationError(fnd::URLError::BadServerResponse,
                               "Request failed: " + std::to_string(response.statusCode), response);
    return fnd::success();
}

ResponseObject ResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                  const std::string& data) const {
    // The body is handed back even when validation fails, so callers must look at the error as
    // well.
    return {fnd::Value(data), validateResponse(response, data).error()};
}

ResponseObject DataResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                      const std::string& data) const {
    return {fnd::Value(fnd::Bytes(data.begin(), data.end())), validateResponse(response, data).error()};
}

JSONResponseSerializer::JSONResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/json", "text/json", "text/javascript"});
}

ResponseObject JSONResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                      const std::string& data) const {
    ResponseObject result;
    result.error = validateResponse(response, data).error();
    if (result.error && result.error->code() == fnd::URLError::CannotDecodeContentData) return result;
    // A blank body is no parse error: the object stays empty and the error is whatever validation
    // gave.
    if (data.empty() || fnd::trim(data).empty()) return result;
    auto parsed = fnd::parseJSON(data);
    // A bare value such as 42 is refused as well; callers can count on a dictionary or an array.
    if (!parsed || !(parsed->isDictionary() || parsed->isArray())) {
        // A status error takes precedence: a 500 with a malformed body reports the status, not
        // 3840.
        if (!result.error)
            result.error =
                fnd::Error::make(fnd::kCocoaErrorDomain, 3840,
                                 "The data couldn't be read because it isn't in the correct format.");
        return result;
    }
    result.object = std::move(*parsed);
    return result;
}

XMLDocumentResponseSerializer::XMLDocumentResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/xml", "text/xml", "application/rss+xml"});
}

ResponseObject XMLDocumentResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                             const std::string& data) const {
    ResponseObject result;
    result.error = validateResponse(response, data).error();
    if (result.error && result.error->code() == fnd::URLError::CannotDecodeContentData) return result;
    auto parsed = xml::Document::parse(data);
    // A parse failure sets no error of its own, so an accepted reply can come back with neither
    // object nor error.
    if (parsed.ok()) result.object = fnd::Value(std::static_pointer_cast<fnd::Object>(parsed.value()));
    return result;
}

ImageResponseSerializer::ImageResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"image/tiff", "image/jpeg", "image/gif", "image/png",
                                                    "image/ico", "image/x-icon", "image/bmp", "image/x-bmp",
                                                    "image/x-xbitmap", "image/x-win-bitmap"});
}

void ImageResponseSerializer::setImageDecoder(Decoder decoder) {
    std::lock_guard<std::mutex> lock(decoderMutex);
    imageDecoder() = std::move(decoder);
}

ResponseObject ImageResponseSerializer::responseObject(const fnd::HTTPResponse& response,
                                                       const std::string& data) const {
    ResponseObject result;
    result.error = validateResponse(response, data).error();
    if (result.error && result.error->code() == fnd::URLError::CannotDecodeContentData) return result;
    Decoder decoder;
    {
        // The decoder is copied under the lock and run outside it, so a slow decode does not hold
        // up other threads and a decoder may itself call setImageDecoder.
        std::lock_guard<std::mutex> lock(decoderMutex);
        decoder = imageDecoder();
    }
    if (decoder && !data.empty()) {
        // With no decoder installed, or none able to produce an image, the object stays empty and
        // no error is added.
        if (auto image = decoder(data, scale_)) result.object = fnd::Value(image);
    }
    return result;
}

}  // namespace net

/*
 * Builds and describes immutable errors that are shared by pointer. The with... methods never
 * touch the original: each copies it, changes the copy and returns that. An underlying error lives
 * both in the user info and in underlying_, so the constructor and the copying methods update the
 * two together.
 */
#include "foundation/Error.h"

#include "foundation/Result.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"

namespace fnd {

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    // The first match wins when a header is repeated.
    for (const auto& [key, value] : headers)
        if (equalsCaseInsensitive(key, name)) return value;
    return std::nullopt;
}

std::string HTTPResponse::mimeType() const {
    auto type = header("Content-Type");
    if (!type) return {};
    auto semicolon = type->find(';');
    // Without a semicolon the position is npos and substr keeps the whole value. "Text/HTML ;
    // charset=utf-8" gives "text/html", as the trim follows the cut.
    return lowercase(trim(std::string_view(*type).substr(0, semicolon)));
}

Error::Error(std::string domain, int code, Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {
    // Reads the member, because the parameter has already been moved from.
    if (auto underlying = userInfo_.get(kUnderlyingErrorKey).object<Error>()) underlying_ = underlying;
}

ErrorPtr Error::make(std::string domain, int code, std::string localizedDescription) {
    Dictionary info;
    // An empty description stores no entry, which leaves localizedDescription() to produce its
    // generic text.
    if (!localizedDescription.empty()) info.set(kLocalizedDescriptionKey, std::move(localizedDescription));
    return std::make_shared<const Error>(std::move(domain), code, std::move(info));
}

namespace detail {
ErrorPtr missingError() {
    return Error::make("VantorErrorDomain", URLError::Unknown, "The operation failed without saying why.");
}

void logDroppedError(const ErrorPtr& error, const char* what) {
    VLOG_ERROR(what, " failed: ", error ? error->description() : std::string("(no error)"));
}
}  // namespace detail

ErrorPtr Error::make(std::string domain, int code, Dictionary userInfo) {
    return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
}

std::string Error::localizedDescription() const {
    // An empty entry counts as missing. Domain "VLHTTPClient" with code 7 then reads
    // "(VLHTTPClient error 7.)" after the opening sentence.
    if (auto text = userInfo_.get(kLocalizedDescriptionKey).asString(); text && !text->empty()) return *text;
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string Error::localizedFailureReason() const {
    if (auto text = userInfo_.get(kLocalizedFailureReasonKey).asString()) return *text;
    return {};
}

ErrorPtr Error::withUnderlyingError(ErrorPtr underlying) const {
    auto copy = std::make_shared<Error>(*this);
    if (underlying) {
        // The cast drops const only to fit the pointer type used here for the value; the error is
        // shared, not copied.
        copy->userInfo_.set(
            kUnderlyingErrorKey,
            Value(std::const_pointer_cast<Object>(std::static_pointer_cast<const Object>(underlying))));
    } else {
        copy->userInfo_.remove(kUnderlyingErrorKey);
    }
    // Must come after the user info is filled, since the move empties `underlying`.
    copy->underlying_ = std::move(underlying);
    return copy;
}

ErrorPtr Error::withResponse(std::shared_ptr<const HTTPResponse> response) const {
    auto copy = std::make_shared<Error>(*this);
    copy->response_ = std::move(response);
    return copy;
}

ErrorPtr Error::withUserInfo(std::string key, Value value) const {
    auto copy = std::make_shared<Error>(*this);
    // Has to run before the next line moves `key` and `value` away.
    if (key == kUnderlyingErrorKey) copy->underlying_ = value.object<Error>();
    copy->userInfo_.set(std::move(key), std::move(value));
    return copy;
}

std::string Error::description() const {
    std::string out =
        "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
    if (!userInfo_.empty()) out += " UserInfo=" + Value(userInfo_).description();
    if (response_) out += " HTTPStatus=" + std::to_string(response_->statusCode);
    return out;
}

}  // namespace fnd

#pragma once
// Errors travel as ErrorPtr (empty = no error). Domains and codes are the client's own
// ("VLHTTPClient", "com.vantorlumeno") or the platform's URL codes below.
//
//   return fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::TimedOut, "The request timed out.");

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace fnd {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
inline constexpr const char* kLocalizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

namespace URLError {
inline constexpr int Unknown = -1;
inline constexpr int Cancelled = -999;
inline constexpr int BadURL = -1000;
inline constexpr int TimedOut = -1001;
inline constexpr int UnsupportedURL = -1002;
inline constexpr int CannotFindHost = -1003;
inline constexpr int CannotConnectToHost = -1004;
inline constexpr int NetworkConnectionLost = -1005;
inline constexpr int NotConnectedToInternet = -1009;
inline constexpr int BadServerResponse = -1011;
inline constexpr int UserAuthenticationRequired = -1013;
inline constexpr int ZeroByteResource = -1014;
inline constexpr int CannotDecodeRawData = -1015;
inline constexpr int CannotDecodeContentData = -1016;
inline constexpr int CannotParseResponse = -1017;
inline constexpr int DataLengthExceedsMaximum = -1103;
inline constexpr int SecureConnectionFailed = -1200;
inline constexpr int ServerCertificateUntrusted = -1202;
}  // namespace URLError

// An HTTP reply's head: status, headers (names compared case-insensitively) and the URL it answers.
struct HTTPResponse {
    int statusCode = 0;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;

    std::optional<std::string> header(std::string_view name) const;
    // The media type of "Content-Type" without parameters, lower-case ("application/xml").
    std::string mimeType() const;
};

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

class Error : public Object {
  public:
    Error(std::string domain, int code, Dictionary userInfo = {});

    [[nodiscard]] static ErrorPtr make(std::string domain, int code, std::string localizedDescription = {});
    [[nodiscard]] static ErrorPtr make(std::string domain, int code, Dictionary userInfo);

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const Dictionary& userInfo() const { return userInfo_; }

    // The "NSLocalizedDescription" entry, else a generic text naming the domain and code.
    std::string localizedDescription() const;
    std::string localizedFailureReason() const;

    // Also readable from the user info under "NSUnderlyingError".
    [[nodiscard]] ErrorPtr underlyingError() const { return underlying_; }
    std::shared_ptr<const HTTPResponse> response() const { return response_; }

    // Copies with an underlying error or an HTTP response attached.
    [[nodiscard]] ErrorPtr withUnderlyingError(ErrorPtr underlying) const;
    [[nodiscard]] ErrorPtr withResponse(std::shared_ptr<const HTTPResponse> response) const;
    [[nodiscard]] ErrorPtr withUserInfo(std::string key, Value value) const;

    bool is(std::string_view domain, int code) const { return code_ == code && domain_ == domain; }
    std::string className() const override { return "NSError"; }
    std::string description() const;

  private:
    std::string domain_;
    int code_;
    Dictionary userInfo_;
    ErrorPtr underlying_;
    std::shared_ptr<const HTTPResponse> response_;
};

}  // namespace fnd

#pragma once
// URLs and URL references by RFC 3986, and the query-string serializer of the HTTP layer.
//
//   auto base = fnd::URL::parse("https://host/tsoffice/client/ios/");
//   auto browse = fnd::URL::parse("browse", *base);                  // .../ios/browse
//   std::string q = fnd::queryStringFromParameters({{"offset", 0}, {"language", "sv_vtlm"}});
//   std::string s = fnd::URLStringByAppendingQuery(browse->absoluteString(), q);  // "?" or "&"
//
// Parsing is strict: characters that RFC 3986 does not allow in a component (spaces, non-ASCII bytes,
// "<", ">", "\"", "{", "}", "|", "\\", "^", "`", a "%" not followed by two hex digits), a scheme that is
// not one, a bad port or IP literal make the string malformed, and parsing gives nothing. A string
// without a scheme parses as a relative reference, which parse(reference, base) resolves (RFC 3986 §5).

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace fnd {

// A set of ASCII characters that may stand unescaped.
class URLCharacterSet {
  public:
    static URLCharacterSet unreserved();       // ALPHA DIGIT "-" "." "_" "~"
    static URLCharacterSet userAllowed();      // unreserved, sub-delims
    static URLCharacterSet passwordAllowed();  // unreserved, sub-delims
    static URLCharacterSet hostAllowed();      // unreserved, sub-delims, ":" "[" "]"
    static URLCharacterSet pathAllowed();      // unreserved, sub-delims, ":" "@" "/"
    static URLCharacterSet queryAllowed();     // unreserved, sub-delims, ":" "@" "/" "?"
    static URLCharacterSet fragmentAllowed();  // unreserved, sub-delims, ":" "@" "/" "?"

    URLCharacterSet adding(std::string_view chars) const;
    URLCharacterSet removing(std::string_view chars) const;
    bool contains(char c) const;

  private:
    std::bitset<128> bits_;
};

// Escapes every byte outside `allowed` as "%XX" (upper-case hex), UTF-8 bytes included.
std::string percentEncode(std::string_view text, const URLCharacterSet& allowed);
// Nothing when a "%" is not followed by two hex digits or the result is not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;  // nothing for "name" without "="
    bool operator==(const URLQueryItem&) const = default;
};

class URL;

// A URL taken apart. The components are kept percent-encoded, as they appear in the string; the
// plain accessors decode and the plain setters encode.
class URLComponents {
  public:
    URLComponents() = default;
    // Nothing for a malformed string; relative references are accepted.
    static std::optional<URLComponents> parse(std::string_view text);
    explicit URLComponents(const URL& url);

    const std::optional<std::string>& scheme() const { return scheme_; }
    void setScheme(std::optional<std::string> scheme);  // lower-cased; must be a valid scheme
    std::optional<std::string> user() const;
    void setUser(std::optional<std::string> user);
    std::optional<std::string> password() const;
    void setPassword(std::optional<std::string> password);
    // Without the brackets of an IP literal.
    std::optional<std::string> host() const;
    void setHost(std::optional<std::string> host);
    std::optional<int> port() const;
    void setPort(std::optional<int> port);
    std::string path() const;
    void setPath(std::string_view path);
    std::optional<std::string> query() const;
    void setQuery(std::optional<std::string_view> query);
    std::optional<std::string> fragment() const;
    void setFragment(std::optional<std::string_view> fragment);

    // The encoded forms. The setters refuse (return false) text that the component cannot hold.
    const std::optional<std::string>& percentEncodedUser() const { return user_; }
    const std::optional<std::string>& percentEncodedPassword() const { return password_; }
    const std::optional<std::string>& percentEncodedHost() const { return host_; }
    const std::string& percentEncodedPath() const { return path_; }
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }
    bool setPercentEncodedPath(std::string_view path);
    bool setPercentEncodedQuery(std::optional<std::string_view> query);

    // The query split at "&", each piece at its first "="; decoded ("+" is not a space).
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    std::optional<std::vector<URLQueryItem>> percentEncodedQueryItems() const;
    // Replaces the query, encoding each name and value so that "&", "=", "+" and "#" stay data.
    // An empty list gives an empty query ("?"); nothing removes the query.
    void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);

    // Has an authority ("//..."): a host, possibly empty.
    bool hasAuthority() const { return host_.has_value(); }
    // The recomposed string; nothing when the parts cannot form a reference (a relative path beside an
    // authority, a path beginning with "//" without one).
    std::optional<std::string> string() const;
    std::optional<URL> url() const;

    bool operator==(const URLComponents&) const = default;

  private:
    friend class URL;
    std::optional<std::string> scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<std::string> port_;  // the digits as written; may be empty ("host:")
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

class URL {
  public:
    // Nothing for a malformed string. A string without a scheme is a relative reference.
    static std::optional<URL> parse(std::string_view text);
    // `reference` resolved against `base` (RFC 3986 §5.2); nothing when either is malformed or the
    // base has no scheme.
    static std::optional<URL> parse(std::string_view reference, const URL& base);
    // A "file://" URL of an absolute path.
    static URL fileURL(std::string_view path);

    // The whole URL as text (for a resolved URL, the resolved text).
    const std::string& absoluteString() const { return string_; }
    const URLComponents& components() const { return components_; }

    bool hasScheme() const { return components_.scheme_.has_value(); }
    std::string scheme() const { return components_.scheme_.value_or(""); }
    std::optional<std::string> host() const { return components_.host(); }
    std::optional<int> port() const { return components_.port(); }
    std::optional<std::string> user() const { return components_.user(); }
    std::optional<std::string> password() const { return components_.password(); }
    std::string path() const { return components_.path(); }  // decoded
    const std::string& percentEncodedPath() const { return components_.path_; }
    // As written (percent-encoded); nothing without "?" / "#".
    const std::optional<std::string>& query() const { return components_.query_; }
    const std::optional<std::string>& fragment() const { return components_.fragment_; }
    std::optional<std::vector<URLQueryItem>> queryItems() const { return components_.queryItems(); }
    bool isFileURL() const { return scheme() == "file"; }

    // The decoded path's segments: "/a/b/" -> {"/", "a", "b"}.
    std::vector<std::string> pathComponents() const;
    // The last segment, decoded, ignoring a trailing "/"; "/" for the root path, "" for none.
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    // The path without its last segment, ending in "/" ("/a/b" and "/a/b/" -> "/a/"); query and
    // fragment are kept. The root stays the root.
    URL URLByDeletingLastPathComponent() const;
    // Appends one segment (encoded; a "/" inside separates segments), keeping query and fragment.
    URL URLByAppendingPathComponent(std::string_view component) const;
    // `reference` resolved against this URL.
    std::optional<URL> resolve(std::string_view reference) const { return parse(reference, *this); }
    URL resolve(const URL& reference) const;

    bool operator==(const URL& other) const { return string_ == other.string_; }
    bool operator!=(const URL& other) const { return string_ != other.string_; }

  private:
    explicit URL(URLComponents components);
    URLComponents components_;
    std::string string_;
};

// The query-string serializer of the HTTP layer. Each pair is "key=value" with key and value escaped
// by percentEscapeQueryComponent; pairs are ordered by key (byte order of UTF-8, which is code-point
// order) and joined with "&". Nested values follow the common client libraries:
//   {"a": [1, 2]}        -> "a%5B%5D=1&a%5B%5D=2"   (array items in their own order, key "a[]")
//   {"d": {"y": 1, "x": 2}} -> "d%5Bx%5D=2&d%5By%5D=1" (nested keys "d[x]", sorted)
// A null value gives the escaped key alone; absent values, empty arrays and empty dictionaries give
// nothing. Strings are written as they are, integers in decimal, Booleans as "1"/"0", doubles by
// Value::stringValue, dates in ISO 8601, bytes and objects as empty text.
std::string queryStringFromParameters(const Dictionary& parameters);
// Percent-encoding by RFC 3986 with ":", "#", "[", "]", "@", "!", "$", "&", "'", "(", ")", "*", "+",
// ",", ";" and "=" also escaped: only unreserved characters, "/" and "?" stay as they are.
std::string percentEscapeQueryComponent(std::string_view text);
// Appends a query string after "&" when the URL already has a (non-empty) query, else after "?"; goes
// before a fragment. An empty query leaves the URL unchanged.
std::string URLStringByAppendingQuery(std::string_view url, std::string_view query);
// The URL with queryStringFromParameters(parameters) appended as above.
std::string appendingQueryString(std::string_view url, const Dictionary& parameters);

}  // namespace fnd

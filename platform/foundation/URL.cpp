/*
 * Parses, edits, resolves and writes URLs, and turns parameter dictionaries into query strings.
 * Parsing cuts the text at its delimiters and checks each piece against a character set. The
 * pieces are stored still percent-encoded: plain setters encode, getters decode, and the string is
 * put together again from the stored pieces without another encoding pass. An absent piece and an
 * empty one are kept apart, since "x" and "x?" are different texts. A URL pairs such components
 * with their finished string, and methods that derive a URL edit a copy of the components and
 * build a new one.
 */
#include "foundation/URL.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "foundation/Date.h"
#include "foundation/Strings.h"

namespace fnd {

namespace {

constexpr std::string_view kAlpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

bool isHex(char c) {
    return hexDigitValue(c) >= 0;
}

// Every character is in `allowed` or is part of a "%XX" escape.
bool isValidComponent(std::string_view text, const URLCharacterSet& allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two characters after the "%". With "%4" at i = 0, 0 + 2 >= 2 refuses
            // it before text[i + 2] is read; "%41" has size 3 and passes.
            if (i + 2 >= text.size()) return false;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!allowed.contains(c)) {
            return false;
        }
    }
    return true;
}

// Decodes each sequence into cp and checks the value as well as the byte pattern. For C3 A9, cp
// starts as 3 and becomes (3 << 6) | 0x29 = 0xE9, which is accepted. C0 80 has the right pattern
// but gives 0, which fits in one byte, so it is refused as overlong.
bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, so the loop below can read all its
        // continuation bytes without a further bounds check.
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool isValidScheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Takes the text between the brackets, without them. A leading "v" selects the future-version
// form; everything else has to be an IPv6 address that inet_pton accepts.
bool isValidIPLiteral(std::string_view inside) {
    if (inside.empty()) return false;
    if (inside[0] == 'v' || inside[0] == 'V') {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        auto dot = inside.find('.');
        // At least one hex digit has to stand between "v" and the dot, and at least one character
        // after it: "v1.a" has its dot at 2 and passes, "v.a" has it at 1 and fails.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inside.size()) return false;
        for (std::size_t i = 1; i < dot; ++i)
            if (!isHex(inside[i])) return false;
        auto allowed = URLCharacterSet::unreserved().adding(kSubDelims).adding(":");
        for (std::size_t i = dot + 1; i < inside.size(); ++i)
            if (!allowed.contains(inside[i])) return false;
        return true;
    }
    // inet_pton reads up to a NUL, which a string_view does not promise, hence the copy. The 16
    // bytes hold a whole IPv6 address; only the success of the conversion is used.
    std::string address(inside);
    unsigned char buffer[16];
    return ::inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

bool isValidPort(std::string_view port) {
    if (port.empty()) return true;
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    return value <= 65535;
}

// RFC 3986 §5.2.4.
std::string removeDotSegments(std::string_view input) {
    // Moves segments from the input to output, dropping the last one written at each "..". For
    // "/a/b/../c", output grows to "/a/b", "/../" cuts it back to "/a" and leaves "/c" to be read,
    // and the result is "/a/c". A copy of the input is used because a closing "/." or "/.." is
    // rewritten in place.
    std::string output;
    std::string in(input);
    std::size_t pos = 0;
    auto startsWith = [&](std::string_view prefix) {
        return std::string_view(in).substr(pos).starts_with(prefix);
    };
    auto rest = [&]() { return std::string_view(in).substr(pos); };
    auto popLastSegment = [&]() {
        auto slash = output.find_last_of('/');
        // Removes the segment together with its leading slash. With nothing left to remove, output
        // just stays empty, so "/../a" gives "/a" and cannot climb above the root.
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (pos < in.size()) {
        if (startsWith("../")) {
            pos += 3;
        } else if (startsWith("./")) {
            pos += 2;
        } else if (startsWith("/./")) {
            pos += 2;  // leaves "/"
        } else if (rest() == "/.") {
            in.replace(pos, 2, "/");
        } else if (startsWith("/../")) {
            pos += 3;  // leaves "/"
            popLastSegment();
        } else if (rest() == "/..") {
            // Leaves a single "/" for the next round to write, so the result still ends as a
            // directory: "/a/b/.." becomes "/a/".
            in.replace(pos, 3, "/");
            popLastSegment();
        } else if (rest() == "." || rest() == "..") {
            pos = in.size();
        } else {
            // The search begins after a leading slash, so a segment is moved with the slash in
            // front of it and the loop advances each time. Empty segments survive: "/a//b" stays
            // as it is.
            std::size_t next = in.find('/', pos + (in[pos] == '/' ? 1 : 0));
            if (next == std::string::npos) next = in.size();
            output.append(in, pos, next - pos);
            pos = next;
        }
    }
    return output;
}

// Falls back to the stored text when decoding fails. A valid escape can still decode to bytes that
// are not UTF-8: "%FF" passes the component check but comes back here as "%FF".
std::string decodedOrRaw(std::string_view text) {
    auto decoded = percentDecode(text);
    return decoded ? *decoded : std::string(text);
}

// An absent query gives nullopt and an empty one an empty list. Splitting comes before decoding,
// so an escaped "%26" or "%3D" stays inside its name or value instead of acting as a separator.
std::optional<std::vector<URLQueryItem>> splitQuery(const std::optional<std::string>& query, bool decode) {
    if (!query) return std::nullopt;
    std::vector<URLQueryItem> items;
    if (query->empty()) return items;
    std::string_view q(*query);
    std::size_t start = 0;
    // The bound includes q.size() so that a closing "&" yields a last item with an empty name:
    // "a=1&" gives two items. Without a closing "&", start ends at q.size() + 1 and the loop
    // stops.
    while (start <= q.size()) {
        auto end = q.find('&', start);
        if (end == std::string_view::npos) end = q.size();
        std::string_view piece = q.substr(start, end - start);
        URLQueryItem item;
        auto eq = piece.find('=');
        std::string_view name = eq == std::string_view::npos ? piece : piece.substr(0, eq);
        item.name = decode ? decodedOrRaw(name) : std::string(name);
        // Only the first "=" separates, so "a=b=c" has the value "b=c". "a=" gets an empty value
        // while "a" gets none, and setQueryItems() writes the two differently.
        if (eq != std::string_view::npos) {
            std::string_view value = piece.substr(eq + 1);
            item.value = decode ? decodedOrRaw(value) : std::string(value);
        }
        items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

}  // namespace

// MARK: - Character sets

URLCharacterSet URLCharacterSet::unreserved() {
    URLCharacterSet set;
    for (char c : kAlpha) set.bits_.set(static_cast<unsigned char>(c));
    for (char c : kDigits) set.bits_.set(static_cast<unsigned char>(c));
    for (char c : std::string_view("-._~")) set.bits_.set(static_cast<unsigned char>(c));
    return set;
}

// Leaves out ":" and "@", so setUser() escapes them. A bare ":" would be parsed as the start of
// the password, and a bare "@" as the end of the user info.
URLCharacterSet URLCharacterSet::userAllowed() {
    return unreserved().adding(kSubDelims);
}
URLCharacterSet URLCharacterSet::passwordAllowed() {
    return unreserved().adding(kSubDelims);
}
URLCharacterSet URLCharacterSet::hostAllowed() {
    return unreserved().adding(kSubDelims).adding(":[]");
}
// Has neither "?" nor "#", so a path set through setPath() cannot run over into the query or
// fragment. "/" is included and keeps separating segments.
URLCharacterSet URLCharacterSet::pathAllowed() {
    return unreserved().adding(kSubDelims).adding(":@/");
}
URLCharacterSet URLCharacterSet::queryAllowed() {
    return unreserved().adding(kSubDelims).adding(":@/?");
}
URLCharacterSet URLCharacterSet::fragmentAllowed() {
    return queryAllowed();
}

// Returns a changed copy, which lets calls be chained. Bytes from 128 up are skipped, and
// contains() refuses them too, so non-ASCII text is always escaped.
URLCharacterSet URLCharacterSet::adding(std::string_view chars) const {
    URLCharacterSet set = *this;
    for (char c : chars)
        if (static_cast<unsigned char>(c) < 128) set.bits_.set(static_cast<unsigned char>(c));
    return set;
}

URLCharacterSet URLCharacterSet::removing(std::string_view chars) const {
    URLCharacterSet set = *this;
    for (char c : chars)
        if (static_cast<unsigned char>(c) < 128) set.bits_.reset(static_cast<unsigned char>(c));
    return set;
}

bool URLCharacterSet::contains(char c) const {
    auto u = static_cast<unsigned char>(c);
    return u < 128 && bits_.test(u);
}

// Works byte by byte: "é" in UTF-8 becomes "%C3%A9". "%" is in none of the ready-made sets, so
// text that is already encoded gets encoded again, "%20" turning into "%2520"; pass decoded text
// here.
std::string percentEncode(std::string_view text, const URLCharacterSet& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowed.contains(c)) {
            out += c;
        } else {
            auto u = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Gives nullopt for a malformed escape and for a result that is not valid UTF-8. The UTF-8 check
// has to wait for the whole output, because one character may be spread over several escapes. "+"
// is left as it is, not turned into a space.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

// MARK: - URLComponents

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    URLComponents c;
    std::string_view rest = text;

    // The scheme counts only if ":" comes before the other delimiters: "a/b:c" is a relative path,
    // while ":x" has an empty scheme and is refused. The scheme's case is kept here; only
    // setScheme() lowers it.
    auto firstDelimiter = rest.find_first_of(":/?#");
    if (firstDelimiter != std::string_view::npos && rest[firstDelimiter] == ':') {
        std::string_view scheme = rest.substr(0, firstDelimiter);
        // A relative reference cannot have ":" in its first segment, so this must be a scheme.
        if (!isValidScheme(scheme)) return std::nullopt;
        c.scheme_ = std::string(scheme);
        rest.remove_prefix(firstDelimiter + 1);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The authority ends at the first "/", "?" or "#". What follows is therefore a path that
        // is empty or starts with "/", which string() demands when there is a host.
        auto end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(authority.size());

        // The user info ends at the first "@". A second unescaped "@" falls into the host or port
        // and is refused there.
        auto at = authority.find('@');
        if (at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            auto colon = userinfo.find(':');
            std::string_view user = userinfo.substr(0, colon);
            if (!isValidComponent(user, URLCharacterSet::userAllowed())) return std::nullopt;
            c.user_ = std::string(user);
            if (colon != std::string_view::npos) {
                std::string_view password = userinfo.substr(colon + 1);
                // A further ":" is accepted as part of the password, because the split was made at
                // the first one: "u:p:q" gives user "u" and password "p:q". setPassword() escapes
                // the colon instead.
                if (!isValidComponent(password, URLCharacterSet::passwordAllowed().adding(":")))
                    return std::nullopt;
                c.password_ = std::string(password);
            }
        }
        std::string_view host;
        if (authority.starts_with("[")) {
            auto close = authority.find(']');
            if (close == std::string_view::npos || !isValidIPLiteral(authority.substr(1, close - 1)))
                return std::nullopt;
            // The brackets stay in host_, so string() can write it back unchanged; host() strips
            // them. After the bracket only a port may follow.
            host = authority.substr(0, close + 1);
            authority.remove_prefix(close + 1);
            if (!authority.empty() && authority[0] != ':') return std::nullopt;
        } else {
            auto colon = authority.find(':');
            host = authority.substr(0, colon);
            if (!isValidComponent(host, URLCharacterSet::unreserved().adding(kSubDelims)))
                return std::nullopt;
            authority.remove_prefix(host.size());
        }
        c.host_ = std::string(host);
        // Both branches leave authority either empty or starting with ":", so dropping one
        // character yields the port. "host:" stores an empty port, which string() writes back as
        // ":".
        if (!authority.empty()) {  // ":" port
            std::string_view port = authority.substr(1);
            if (!isValidPort(port)) return std::nullopt;
            c.port_ = std::string(port);
        }
    }

    auto pathEnd = rest.find_first_of("?#");
    std::string_view path = rest.substr(0, pathEnd);
    if (!isValidComponent(path, URLCharacterSet::pathAllowed())) return std::nullopt;
    c.path_ = std::string(path);
    rest.remove_prefix(path.size());

    if (rest.starts_with("?")) {
        auto end = rest.find('#');
        // The "- 1" accounts for the skipped "?": in "?a#b" the "#" is at 2, so one character is
        // taken. The prefix removed afterwards is one longer than the query, to cover the "?" as
        // well.
        std::string_view query =
            rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        if (!isValidComponent(query, URLCharacterSet::queryAllowed())) return std::nullopt;
        c.query_ = std::string(query);
        rest.remove_prefix(query.size() + 1);
    }
    if (rest.starts_with("#")) {
        std::string_view fragment = rest.substr(1);
        // "#" is not in the allowed set, so a second unescaped one makes the whole parse fail.
        if (!isValidComponent(fragment, URLCharacterSet::fragmentAllowed())) return std::nullopt;
        c.fragment_ = std::string(fragment);
    }
    return c;
}

URLComponents::URLComponents(const URL& url) : URLComponents(url.components()) {}

void URLComponents::setScheme(std::optional<std::string> scheme) {
    // An invalid scheme is ignored without notice and the old one stays; nullopt removes it.
    if (scheme && !isValidScheme(*scheme)) return;
    if (scheme)
        std::transform(scheme->begin(), scheme->end(), scheme->begin(), [](char ch) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        });
    scheme_ = std::move(scheme);
}

std::optional<std::string> URLComponents::user() const {
    if (!user_) return std::nullopt;
    return decodedOrRaw(*user_);
}

void URLComponents::setUser(std::optional<std::string> user) {
    user_ = user ? std::optional(percentEncode(*user, URLCharacterSet::userAllowed())) : std::nullopt;
}

std::optional<std::string> URLComponents::password() const {
    if (!password_) return std::nullopt;
    return decodedOrRaw(*password_);
}

void URLComponents::setPassword(std::optional<std::string> password) {
    password_ =
        password ? std::optional(percentEncode(*password, URLCharacterSet::passwordAllowed())) : std::nullopt;
}

std::optional<std::string> URLComponents::host() const {
    if (!host_) return std::nullopt;
    if (host_->starts_with("[") && host_->ends_with("]")) return host_->substr(1, host_->size() - 2);
    return decodedOrRaw(*host_);
}

void URLComponents::setHost(std::optional<std::string> host) {
    if (!host) {
        host_.reset();
        return;
    }
    // A bare IPv6 address gets its brackets here: "::1" is stored as "[::1]" and host() returns
    // "::1" again. Without them its colons would read as the start of a port. Other text is stored
    // as a name, with any ":" escaped.
    if (host->find(':') != std::string::npos && isValidIPLiteral(*host)) {
        host_ = "[" + *host + "]";
        return;
    }
    host_ = percentEncode(*host, URLCharacterSet::unreserved().adding(kSubDelims));
}

std::optional<int> URLComponents::port() const {
    // A stored but empty port also counts as none. Otherwise port_ holds one to five digits, as
    // both the parser and setPort() ensure, so the conversion cannot fail.
    if (!port_ || port_->empty()) return std::nullopt;
    int value = 0;
    std::from_chars(port_->data(), port_->data() + port_->size(), value);
    return value;
}

void URLComponents::setPort(std::optional<int> port) {
    // Out-of-range numbers leave the current port in place; nullopt removes it.
    if (port && (*port < 0 || *port > 65535)) return;
    port_ = port ? std::optional(std::to_string(*port)) : std::nullopt;
}

std::string URLComponents::path() const {
    return decodedOrRaw(path_);
}

void URLComponents::setPath(std::string_view path) {
    path_ = percentEncode(path, URLCharacterSet::pathAllowed());
}

std::optional<std::string> URLComponents::query() const {
    if (!query_) return std::nullopt;
    return decodedOrRaw(*query_);
}

void URLComponents::setQuery(std::optional<std::string_view> query) {
    query_ = query ? std::optional(percentEncode(*query, URLCharacterSet::queryAllowed())) : std::nullopt;
}

std::optional<std::string> URLComponents::fragment() const {
    if (!fragment_) return std::nullopt;
    return decodedOrRaw(*fragment_);
}

void URLComponents::setFragment(std::optional<std::string_view> fragment) {
    fragment_ =
        fragment ? std::optional(percentEncode(*fragment, URLCharacterSet::fragmentAllowed())) : std::nullopt;
}

// For a path that is already encoded. It is stored unchanged if valid; otherwise the result is
// false and the old path stays. This is how an escaped "%2F" can be set, since setPath() would
// turn its "%" into "%25".
bool URLComponents::setPercentEncodedPath(std::string_view path) {
    if (!isValidComponent(path, URLCharacterSet::pathAllowed())) return false;
    path_ = std::string(path);
    return true;
}

bool URLComponents::setPercentEncodedQuery(std::optional<std::string_view> query) {
    if (query && !isValidComponent(*query, URLCharacterSet::queryAllowed())) return false;
    query_ = query ? std::optional<std::string>(std::string(*query)) : std::nullopt;
    return true;
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    return splitQuery(query_, true);
}

std::optional<std::vector<URLQueryItem>> URLComponents::percentEncodedQueryItems() const {
    return splitQuery(query_, false);
}

void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) {
        query_.reset();
        return;
    }
    // "&" and "=" would split an item wrongly when read back, and "+" is read as a space by form
    // decoders, so they are escaped inside names and values. Items ("a", "1&2") and ("b", no
    // value) give "a=1%262&b".
    const auto allowed = URLCharacterSet::queryAllowed().removing("&=+#");
    std::string query;
    bool first = true;
    for (const auto& item : *items) {
        if (!first) query += '&';
        first = false;
        query += percentEncode(item.name, allowed);
        if (item.value) {
            query += '=';
            query += percentEncode(*item.value, allowed);
        }
    }
    // An empty list stores an empty query, which string() writes as a lone "?". Only nullopt
    // removes the query altogether.
    query_ = std::move(query);
}

// Joins the stored pieces and returns nullopt where the text would be parsed back into different
// pieces. The user info, port and other authority parts are written only when there is a host.
std::optional<std::string> URLComponents::string() const {
    std::string s;
    if (scheme_) {
        s += *scheme_;
        s += ':';
    }
    if (host_) {
        s += "//";
        if (user_ || password_) {
            s += user_.value_or("");
            if (password_) {
                s += ':';
                s += *password_;
            }
            s += '@';
        }
        s += *host_;
        if (port_) {
            s += ':';
            s += *port_;
        }
        // Without the slash the path would run into the host: host "h" and path "x" would read as
        // host "hx".
        if (!path_.empty() && path_[0] != '/') return std::nullopt;
    } else {
        // After no authority, a leading "//" would be taken for the start of one.
        if (path_.starts_with("//")) return std::nullopt;
        if (!scheme_) {
            // Without a scheme, "a:b" would read as scheme "a". A colon after the first slash does
            // no harm, so only the first segment is checked.
            auto firstSegment = std::string_view(path_).substr(0, path_.find('/'));
            if (firstSegment.find(':') != std::string_view::npos) return std::nullopt;
        }
    }
    s += path_;
    if (query_) {
        s += '?';
        s += *query_;
    }
    if (fragment_) {
        s += '#';
        s += *fragment_;
    }
    return s;
}

std::optional<URL> URLComponents::url() const {
    auto text = string();
    if (!text) return std::nullopt;
    // Parses the joined text again, so the URL is built from components that have passed the
    // parser's checks.
    return URL::parse(*text);
}

// MARK: - URL

URL::URL(URLComponents components)
    : components_(std::move(components)), string_(components_.string().value_or("")) {}

std::optional<URL> URL::parse(std::string_view text) {
    auto components = URLComponents::parse(text);
    if (!components) return std::nullopt;
    return URL(std::move(*components));
}

std::optional<URL> URL::parse(std::string_view reference, const URL& base) {
    auto ref = URLComponents::parse(reference);
    // A base without a scheme is refused, since resolving against it could not give an absolute
    // URL. resolve() itself returns the reference unchanged in that case.
    if (!ref || !base.hasScheme()) return std::nullopt;
    return base.resolve(URL(std::move(*ref)));
}

URL URL::resolve(const URL& reference) const {
    if (!hasScheme()) return reference;
    const URLComponents& r = reference.components_;
    const URLComponents& b = components_;
    URLComponents t;
    auto copyAuthority = [&t](const URLComponents& from) {
        t.user_ = from.user_;
        t.password_ = from.password_;
        t.host_ = from.host_;
        t.port_ = from.port_;
    };
    if (r.scheme_) {
        t.scheme_ = r.scheme_;
        copyAuthority(r);
        t.path_ = removeDotSegments(r.path_);
        t.query_ = r.query_;
    } else {
        if (r.host_) {
            copyAuthority(r);
            t.path_ = removeDotSegments(r.path_);
            t.query_ = r.query_;
        } else {
            if (r.path_.empty()) {
                t.path_ = b.path_;
                // Only a reference with an empty path can inherit the base's query, and only if it
                // has none itself. A present but empty query, as in "?", still replaces the
                // base's.
                t.query_ = r.query_ ? r.query_ : b.query_;
            } else {
                if (r.path_.starts_with("/")) {
                    t.path_ = removeDotSegments(r.path_);
                } else {
                    // Merge (§5.2.3).
                    std::string merged;
                    if (b.host_ && b.path_.empty()) {
                        merged = "/" + r.path_;
                    } else {
                        auto slash = b.path_.find_last_of('/');
                        // Keeps the base path up to and including its last slash: "/a/b" and
                        // "../c" merge to "/a/../c", which then reduces to "/c".
                        merged = (slash == std::string::npos ? std::string() : b.path_.substr(0, slash + 1)) +
                                 r.path_;
                    }
                    t.path_ = removeDotSegments(merged);
                }
                t.query_ = r.query_;
            }
            copyAuthority(b);
        }
        t.scheme_ = b.scheme_;
    }
    // The base's fragment is never inherited, even for an empty reference.
    t.fragment_ = r.fragment_;
    // A path that would read as an authority ("//x" without one) is kept apart by "/.", as §5.2.4 allows.
    if (!t.host_ && t.path_.starts_with("//")) t.path_ = "/." + t.path_;
    return URL(std::move(t));
}

URL URL::fileURL(std::string_view path) {
    URLComponents c;
    c.scheme_ = "file";
    c.host_ = "";
    std::string absolute = path.starts_with("/") ? std::string(path) : "/" + std::string(path);
    c.setPath(absolute);
    return URL(std::move(c));
}

// A leading slash becomes a component of its own and empty segments are dropped: "/a//b/" gives
// "/", "a", "b". Each piece is decoded after the split, so "a%2Fb" stays one component, "a/b".
std::vector<std::string> URL::pathComponents() const {
    std::vector<std::string> out;
    const std::string& p = components_.path_;
    if (p.empty()) return out;
    if (p[0] == '/') out.push_back("/");
    std::size_t start = 0;
    while (start < p.size()) {
        auto end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (end > start) out.push_back(decodedOrRaw(std::string_view(p).substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

std::string URL::lastPathComponent() const {
    auto parts = pathComponents();
    return parts.empty() ? std::string() : parts.back();
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    auto dot = last.find_last_of('.');
    // A dot in first place marks a hidden file, not an extension: ".profile" has none, while
    // "a.tar.gz" gives "gz". A closing dot gives an empty extension too.
    if (dot == std::string::npos || dot == 0 || last == "/") return {};
    return last.substr(dot + 1);
}

// Closing slashes are removed first so that "/a/b/" loses "b" and not just an empty segment; the
// result "/a/" keeps its slash. A lone relative segment becomes "./", and an empty path or "/" is
// returned unchanged. The query and fragment are kept.
URL URL::URLByDeletingLastPathComponent() const {
    URLComponents c = components_;
    std::string p = c.path_;
    if (p.empty() || p == "/") return *this;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.find_last_of('/');
    c.path_ = slash == std::string::npos ? "./" : p.substr(0, slash + 1);
    return URL(std::move(c));
}

URL URL::URLByAppendingPathComponent(std::string_view component) const {
    URLComponents c = components_;
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    // The component is taken as unencoded text, so "%" becomes "%25" and "?" becomes "%3F". An
    // inner "/" is not escaped: "b/c" adds two segments.
    std::string encoded = percentEncode(component, URLCharacterSet::pathAllowed());
    if (c.path_.empty()) {
        // A path after a host has to start with "/"; without a host the result stays relative.
        c.path_ = c.host_ ? "/" + encoded : encoded;
    } else if (c.path_.back() == '/') {
        c.path_ += encoded;
    } else {
        c.path_ += "/" + encoded;
    }
    if (!c.string()) return *this;  // "a:b" as a first relative segment; leave as it was
    return URL(std::move(c));
}

// MARK: - Query-string serializer

namespace {

std::string parameterText(const Value& value) {
    switch (value.type()) {
        case Value::Type::String:
            return *value.asString();
        case Value::Type::Integer:
            return std::to_string(*value.asInteger());
        case Value::Type::Bool:
            return *value.asBool() ? "1" : "0";
        case Value::Type::Double:
            return value.stringValue();
        case Value::Type::Date:
            return formatISO8601(*value.asDate());
        default:
            return {};
    }
}

// Flattens a value into "key=value" pairs, extending the key at each level: a dictionary adds
// "[name]", an array "[]". The key is escaped only at the leaf, as a whole, so it is escaped once:
// {a: {b: 1}} gives "a%5Bb%5D=1". Empty dictionaries and arrays add no pair.
void appendPairs(std::vector<std::string>& pairs, const std::string& key, const Value& value) {
    switch (value.type()) {
        case Value::Type::Absent:
            return;
        case Value::Type::Null:
            // Null is written as the key alone without "=", unlike an empty string, which gives
            // "key=".
            pairs.push_back(percentEscapeQueryComponent(key));
            return;
        case Value::Type::Dictionary: {
            std::vector<const Dictionary::Entry*> entries;
            for (const auto& entry : value.dictionaryItems()) entries.push_back(&entry);
            // Sorting by key makes the output independent of the dictionary's own order. Pointers
            // are sorted so that the nested values are not copied. Array items keep their order.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto* a, const auto* b) { return a->first < b->first; });
            for (const auto* entry : entries)
                appendPairs(pairs, key + "[" + entry->first + "]", entry->second);
            return;
        }
        case Value::Type::Array:
            for (const Value& item : value.arrayItems()) appendPairs(pairs, key + "[]", item);
            return;
        default:
            pairs.push_back(percentEscapeQueryComponent(key) + "=" +
                            percentEscapeQueryComponent(parameterText(value)));
    }
}

}  // namespace

std::string percentEscapeQueryComponent(std::string_view text) {
    // Leaves the unreserved characters and "/" and "?" unescaped, so separators and brackets
    // inside a key or value cannot be mistaken for structure. The set is built once, on the first
    // call.
    static const URLCharacterSet allowed = URLCharacterSet::queryAllowed().removing(":#[]@!$&'()*+,;=");
    return percentEncode(text, allowed);
}

// Orders the top level by key as appendPairs() does for nested ones, so equal parameters give
// equal strings: {b: [1, 2], a: true} becomes "a=1&b%5B%5D=1&b%5B%5D=2".
std::string queryStringFromParameters(const Dictionary& parameters) {
    std::vector<const Dictionary::Entry*> entries;
    for (const auto& entry : parameters) entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<std::string> pairs;
    for (const auto* entry : entries) appendPairs(pairs, entry->first, entry->second);
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out += '&';
        out += pairs[i];
    }
    return out;
}

// Works on the text alone, without parsing it, and expects a query that is already escaped. The
// fragment is set aside first, so a "?" inside it is not taken for a query: "x?a=1#f" with "b=2"
// gives "x?a=1&b=2#f".
std::string URLStringByAppendingQuery(std::string_view url, std::string_view query) {
    if (query.empty()) return std::string(url);
    auto hash = url.find('#');
    std::string_view head = url.substr(0, hash);
    std::string_view tail = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    std::string out(head);
    auto question = head.find('?');
    if (question == std::string_view::npos) {
        out += '?';
    } else if (question + 1 < head.size()) {
        // A "?" that ends the head already separates, so "x?" becomes "x?b=2" with no "&".
        out += '&';
    }
    out += query;
    out += tail;
    return out;
}

// Parameters that produce no pairs leave the URL as it was, without a stray "?".
std::string appendingQueryString(std::string_view url, const Dictionary& parameters) {
    return URLStringByAppendingQuery(url, queryStringFromParameters(parameters));
}

}  // namespace fnd

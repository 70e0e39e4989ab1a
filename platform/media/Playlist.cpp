/*
 * Turns the text of an HLS playlist into a MasterPlaylist or a MediaPlaylist, or into an error
 * naming a line, and answers lookups on the parsed result. Both parse functions drive one Parser:
 * begin() splits the text and checks the header, then a loop walks the lines, keeping what a tag
 * announced until the URI line that completes it. Parser's value readers record a failure and
 * return an empty optional, and the first recorded failure decides the error returned. Checks that
 * need the whole text, such as group references and the target duration, run after the loop.
 */
#include "media/Playlist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "foundation/Numbers.h"
#include "foundation/URL.h"

namespace media {

namespace {

using Attributes = std::map<std::string, std::string, std::less<>>;  // quoted values keep their quotes

// Counts distinct key formats, not EXT-X-KEY tags: a key that replaces one of its own format is
// accepted even at the limit. Since the list of keys is copied into each segment, this also bounds
// that copying.
constexpr std::size_t kMaxKeysInForce = 16;

// One recorded problem. The message holds no line number; Parser::error() puts it in front.
struct Failure {
    int code;
    std::string message;
};

// Holds the split text, the current line and the first failure. A failure does not stop the parser
// by itself: the caller has to test the returned optional or failed() and then return error().
class Parser {
  public:
    // The text is not copied, so the characters behind it must outlive the parser and the views
    // from lines(). If the playlist URL does not parse, base_ stays empty and a reference must
    // then parse without a base.
    Parser(std::string_view text, std::string_view url) : text_(text), base_(fnd::URL::parse(url)) {}

    // Splits into lines (LF or CRLF), checks the header. False with the failure set.
    bool begin() {
        // The size is tested first, so an oversized text is refused before it is scanned or split.
        if (text_.size() > kMaxPlaylistBytes) return fail(PlaylistError::NotAPlaylist, "playlist too large");
        if (text_.find('\0') != std::string_view::npos)
            return fail(PlaylistError::NotAPlaylist, "playlist is not text");
        std::size_t pos = 0;
        // The test is <= so that the rest after a final newline is still taken as a line: "a\n"
        // gives "a" and an empty line, and an empty text gives one empty line, which then fails
        // the header check.
        while (pos <= text_.size()) {
            std::size_t nl = text_.find('\n', pos);
            std::string_view line =
                text_.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            // Drops a single CR, the one belonging to CRLF. Further CRs stay part of the line.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.push_back(line);
            if (nl == std::string_view::npos) break;
            pos = nl + 1;
            // Bounds the memory for the views while the text is being split. It allows four lines
            // per entry, room for several tags before a URI.
            if (lines_.size() > kMaxPlaylistEntries * 4)
                return fail(PlaylistError::Inconsistent, "too many lines");
        }
        // A byte-order mark is not allowed before the header (RFC 8216, 4.1), so it fails here too.
        std::string_view first = lines_.empty() ? std::string_view{} : lines_[0];
        // The comparison is exact, so trailing spaces after the header fail as well.
        if (first != "#EXTM3U") {
            line_ = 1;
            return fail(PlaylistError::NotAPlaylist, "the first line is not #EXTM3U");
        }
        return true;
    }

    const std::vector<std::string_view>& lines() const { return lines_; }
    // Errors found at the end point at the last line that is not empty.
    void setLastLine() {
        // Stops at 1, so a text of empty lines still reports a real line. A final newline leaves
        // an empty last view, which this skips.
        std::size_t n = lines_.size();
        while (n > 1 && lines_[n - 1].empty()) --n;
        line_ = n;
    }
    void setLine(std::size_t oneBased) { line_ = oneBased; }

    // Keeps the first failure and drops later ones, so a specific message wins over the general
    // one a caller adds: for RESOLUTION=1920x the reader's "bad integer for RESOLUTION" stays, not
    // "bad RESOLUTION". The result is always false, so that bool functions can write return
    // p.fail(...).
    bool fail(int code, std::string message) {
        if (!failure_) failure_ = Failure{code, std::move(message)};
        return false;
    }

    // Null when nothing failed, which lets the parse functions use it as their last test. The line
    // number is the one current when this runs, not when fail() was called, so set the line before
    // calling it.
    fnd::ErrorPtr error() const {
        if (!failure_) return nullptr;
        fnd::Dictionary info;
        info[fnd::kLocalizedDescriptionKey] =
            "Playlist line " + std::to_string(line_) + ": " + failure_->message;
        info["line"] = static_cast<long long>(line_);
        return fnd::Error::make(kPlaylistErrorDomain, failure_->code, std::move(info));
    }

    std::optional<std::string> resolve(std::string_view reference) {
        // An empty reference would otherwise resolve to the playlist's own URL.
        if (reference.empty()) {
            fail(PlaylistError::BadURI, "empty URI");
            return std::nullopt;
        }
        std::optional<fnd::URL> url = base_ ? fnd::URL::parse(reference, *base_) : fnd::URL::parse(reference);
        // A scheme is demanded, so a relative reference left without a base fails here instead of
        // reaching the result.
        if (!url || !url->hasScheme()) {
            // Cut to 200 bytes so that a very long URI does not fill the message.
            fail(PlaylistError::BadURI, "URI cannot be resolved: " + std::string(reference.substr(0, 200)));
            return std::nullopt;
        }
        return url->absoluteString();
    }

    // name=value pairs separated by commas; quoted strings may hold commas.
    std::optional<Attributes> attributes(std::string_view list) {
        // Walks the list with i at the start of a name. For METHOD=AES-128,URI="a,b" the first '='
        // is at 6 and the comma at 14, so i becomes 15; the quoted value then runs from 19 to 24,
        // its comma included. An empty list gives an empty map, and required attributes are found
        // missing later.
        Attributes out;
        std::size_t i = 0;
        while (i < list.size()) {
            std::size_t eq = list.find('=', i);
            // eq == i means that nothing stands before the '='.
            if (eq == std::string_view::npos || eq == i) {
                fail(PlaylistError::BadValue, "malformed attribute list");
                return std::nullopt;
            }
            std::string name(list.substr(i, eq - i));
            // Also catches an entry without '=': in A,B=1 the search for '=' runs past the comma,
            // the name becomes "A,B", and the comma is refused. A space after a comma fails the
            // same way.
            for (char c : name)
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) {
                    fail(PlaylistError::BadValue, "bad attribute name " + name);
                    return std::nullopt;
                }
            std::size_t v = eq + 1;
            std::size_t end;
            if (v < list.size() && list[v] == '"') {
                std::size_t close = list.find('"', v + 1);
                if (close == std::string_view::npos) {
                    fail(PlaylistError::BadValue, "unterminated quoted string in " + name);
                    return std::nullopt;
                }
                // One past the closing quote, so the stored value includes both quotes, on which
                // quoted() and enumerated() rely.
                end = close + 1;
                if (end < list.size() && list[end] != ',') {
                    fail(PlaylistError::BadValue, "text after quoted string in " + name);
                    return std::nullopt;
                }
            } else {
                end = list.find(',', v);
                if (end == std::string_view::npos) end = list.size();
                if (end == v) {
                    fail(PlaylistError::BadValue, "empty value of " + name);
                    return std::nullopt;
                }
            }
            // emplace does not overwrite, so a false second member means that the name was already
            // there.
            if (!out.emplace(name, std::string(list.substr(v, end - v))).second) {
                fail(PlaylistError::BadValue, "attribute " + name + " given twice");
                return std::nullopt;
            }
            // Steps over the comma, or ends the loop when the value reached the end of the list.
            i = end < list.size() ? end + 1 : end;
            // In A=1, the value ends at 3 and i becomes 4, the size of the list. The loop would
            // simply stop there and accept the dangling comma without this test.
            if (end < list.size() && i == list.size()) {
                fail(PlaylistError::BadValue, "trailing comma in attribute list");
                return std::nullopt;
            }
        }
        return out;
    }

    // The size test keeps a lone quote mark from counting as both the opening and the closing one.
    static bool isQuoted(const std::string& v) {
        return v.size() >= 2 && v.front() == '"' && v.back() == '"';
    }

    // An empty result has two meanings: the attribute is absent and optional, or a failure was
    // recorded. Callers reading optional attributes must ask failed() to tell them apart. The
    // value comes back without its quotes.
    std::optional<std::string> quoted(const Attributes& a, std::string_view name, bool required) {
        auto it = a.find(name);
        if (it == a.end()) {
            if (required) fail(PlaylistError::MissingAttribute, "missing " + std::string(name));
            return std::nullopt;
        }
        if (!isQuoted(it->second)) {
            fail(PlaylistError::BadValue, std::string(name) + " must be a quoted string");
            return std::nullopt;
        }
        return it->second.substr(1, it->second.size() - 2);
    }

    // The counterpart of quoted() for values written bare, including numbers, resolutions and the
    // IV. An empty result is ambiguous in the same way.
    std::optional<std::string> enumerated(const Attributes& a, std::string_view name, bool required) {
        auto it = a.find(name);
        if (it == a.end()) {
            if (required) fail(PlaylistError::MissingAttribute, "missing " + std::string(name));
            return std::nullopt;
        }
        if (isQuoted(it->second)) {
            fail(PlaylistError::BadValue, std::string(name) + " must not be quoted");
            return std::nullopt;
        }
        return it->second;
    }

    // Accepts a non-negative integer that fills the whole text. "12a" fails because ptr stops at
    // the 'a', "-5" because of its sign, and a value beyond 64 bits through ec.
    std::optional<std::int64_t> integer(std::string_view text, std::string_view what) {
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < 0) {
            fail(PlaylistError::BadValue, "bad integer for " + std::string(what));
            return std::nullopt;
        }
        return value;
    }

    std::optional<double> decimal(std::string_view text, std::string_view what) {
        double value = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also reads exponents, "inf" and "nan"; the character search refuses these
        // forms, so 1e3 fails while 9.009 passes. A string of 300 digits still fits a double and
        // passes, which longerThanTarget() has to handle.
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value) ||
            value < 0 || text.find_first_of("eEnNiI") != std::string_view::npos) {
            fail(PlaylistError::BadValue, "bad number for " + std::string(what));
            return std::nullopt;
        }
        return value;
    }

    // YES or NO.
    std::optional<bool> yesNo(const Attributes& a, std::string_view name) {
        auto v = enumerated(a, name, false);
        // An absent attribute counts as NO. enumerated() also returns empty for a quoted value, so
        // the recorded failure decides between the default and an empty result.
        if (!v) return failure_ ? std::nullopt : std::optional<bool>(false);
        if (*v == "YES") return true;
        if (*v == "NO") return false;
        fail(PlaylistError::BadValue, std::string(name) + " must be YES or NO");
        return std::nullopt;
    }

    bool failed() const { return failure_.has_value(); }

  private:
    // A view of the caller's text, into which lines_ points too.
    std::string_view text_;
    std::optional<fnd::URL> base_;
    // Index 0 is the header, so a line's reported number is its index plus one.
    std::vector<std::string_view> lines_;
    // One-based. It is 0 until a line is set, and failures about the text as a whole report that.
    std::size_t line_ = 0;
    std::optional<Failure> failure_;
};

// The line must start with the tag, which callers establish with hasTag().
std::string_view tagValue(std::string_view line, std::string_view tag) {
    return line.substr(tag.size());
}

bool hasTag(std::string_view line, std::string_view tag) {
    // "#EXT-X-KEY:" but not "#EXT-X-KEYS"; tags without a value match whole.
    if (!line.starts_with(tag)) return false;
    // A tag ending in ':' may be followed by a value, or by nothing, which the value reader then
    // judges. One without ':' must be the whole line, so #EXT-X-DISCONTINUITY-SEQUENCE:5 is not
    // taken for #EXT-X-DISCONTINUITY.
    return line.size() == tag.size() || tag.back() == ':';
}

std::optional<std::array<std::uint8_t, 16>> hexIV(std::string_view text) {
    // 34 is the prefix of two characters plus 32 digits. Shorter values are refused, not padded.
    if (text.size() != 34 || !(text.starts_with("0x") || text.starts_with("0X"))) return std::nullopt;
    std::array<std::uint8_t, 16> iv{};
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned byte = 0;
        // Byte i is read from the two digits at 2 + 2 * i, the last pair being at 32 and 33. The
        // ptr test is needed because "1g" parses as 1 and stops early; with it, both characters
        // must be digits.
        auto [ptr, ec] = std::from_chars(text.data() + 2 + 2 * i, text.data() + 4 + 2 * i, byte, 16);
        if (ec != std::errc() || ptr != text.data() + 4 + 2 * i) return std::nullopt;
        iv[i] = std::uint8_t(byte);
    }
    return iv;
}

// Reads length or length@offset. Without an offset the range continues the previous one of the
// same resolved URI: after 1000@0, a plain 500 means 500 bytes from offset 1000.
std::optional<ByteRange> byteRange(Parser& p, std::string_view text, std::optional<ByteRange> previous,
                                   const std::string& uri, const std::string& previousUri) {
    // Without '@' this is npos, and substr(0, npos) is then the whole text.
    std::size_t at = text.find('@');
    auto length = p.integer(text.substr(0, at), "byte range length");
    if (!length) return std::nullopt;
    ByteRange range{*length, 0};
    if (at != std::string_view::npos) {
        auto offset = p.integer(text.substr(at + 1), "byte range offset");
        if (!offset) return std::nullopt;
        range.offset = *offset;
    } else {
        if (!previous || previousUri != uri) {
            p.fail(PlaylistError::Inconsistent,
                   "byte range without offset does not follow one of the same URI");
            return std::nullopt;
        }
        // Cannot overflow when previous came from this function, since both its numbers were held
        // to 2^40 and their sum is at most 2^41. The new offset is checked against the same limit
        // below.
        range.offset = previous->offset + previous->length;
    }
    if (range.length > (std::int64_t(1) << 40) || range.offset > (std::int64_t(1) << 40)) {
        p.fail(PlaylistError::BadValue, "byte range too large");
        return std::nullopt;
    }
    return range;
}

// The attributes variants and I-frame streams share; false with the failure set.
struct StreamAttributes {
    std::int64_t bandwidth = 0;
    std::optional<std::int64_t> averageBandwidth;
    std::optional<Resolution> resolution;
    std::string codecs;
};

// On false, out may be partly filled and must not be used.
bool streamAttributes(Parser& p, const Attributes& a, StreamAttributes& out) {
    auto bw = p.enumerated(a, "BANDWIDTH", true);
    if (!bw) return false;
    auto bandwidth = p.integer(*bw, "BANDWIDTH");
    if (!bandwidth) return false;
    out.bandwidth = *bandwidth;
    if (auto avg = p.enumerated(a, "AVERAGE-BANDWIDTH", false)) {
        auto value = p.integer(*avg, "AVERAGE-BANDWIDTH");
        if (!value) return false;
        out.averageBandwidth = *value;
    }
    if (auto res = p.enumerated(a, "RESOLUTION", false)) {
        std::size_t x = res->find('x');
        // Each step runs only if the one before succeeded, so x + 1 is not computed from npos. A
        // value without 'x' records no failure in integer(), which is why the one below is needed.
        auto w = x == std::string::npos ? std::nullopt : p.integer(res->substr(0, x), "RESOLUTION");
        auto h = w ? p.integer(res->substr(x + 1), "RESOLUTION") : std::nullopt;
        // The upper bound also makes the narrowing to int lossless.
        if (!w || !h || *w == 0 || *h == 0 || *w > 32768 || *h > 32768)
            return p.fail(PlaylistError::BadValue, "bad RESOLUTION");
        out.resolution = Resolution{int(*w), int(*h)};
    }
    if (auto codecs = p.quoted(a, "CODECS", false)) out.codecs = *codecs;
    // A quoted AVERAGE-BANDWIDTH or RESOLUTION, or an unquoted CODECS, looks absent in the tests
    // above; the recorded failure shows here.
    return !p.failed();
}

// Whether a segment's length, rounded to whole seconds as RFC 8216 compares it, is above the target; a
// length of no integer (a digit string of 300 places) is.
bool longerThanTarget(double seconds, int target) {
    // Halves round up: with a target of 10, a segment of 10.4 seconds counts as 10 and passes,
    // while 10.5 counts as 11 and is too long.
    const auto whole = fnd::checkedInteger<long long>(std::round(seconds));
    return !whole || *whole > target;
}

// seen belongs to the caller and is kept for the whole parse. Without the tag, version keeps the
// value the playlist started with.
bool versionTag(Parser& p, std::string_view line, int& version, bool& seen) {
    if (seen) return p.fail(PlaylistError::Inconsistent, "EXT-X-VERSION given twice");
    seen = true;
    auto v = p.integer(tagValue(line, "#EXT-X-VERSION:"), "EXT-X-VERSION");
    if (!v) return false;
    if (*v < 1 || *v > 12) return p.fail(PlaylistError::BadValue, "unsupported EXT-X-VERSION");
    version = int(*v);
    return true;
}

}  // namespace

// Both conditions are needed: AES-128 with another key format does not count as supported.
bool isSupportedKey(const Key& key) {
    return key.method == KeyMethod::AES128 && key.keyFormat == "identity";
}

// Takes the first supported key in list order, else the first key, and null for an empty list. A
// non-null result may therefore be unsupported, so test it with isSupportedKey(). The entries
// themselves must not be null.
std::shared_ptr<const Key> preferredKey(const std::vector<std::shared_ptr<const Key>>& keys) {
    for (const auto& k : keys)
        if (isSupportedKey(*k)) return k;
    return keys.empty() ? nullptr : keys.front();
}

// The pointers lead into renditions and hold only while that vector is neither changed nor
// destroyed. No match gives an empty vector, which parseMasterPlaylist() uses to find undefined
// groups.
std::vector<const Rendition*> MasterPlaylist::renditionsOf(RenditionType type,
                                                           std::string_view groupId) const {
    std::vector<const Rendition*> out;
    for (const auto& r : renditions)
        if (r.type == type && r.groupId == groupId) out.push_back(&r);
    return out;
}

// Start times are running sums of the durations, so the end of the last segment is the total.
double MediaPlaylist::totalDuration() const {
    return segments.empty() ? 0.0 : segments.back().startTime + segments.back().duration;
}

// Finds the first segment starting after the given time and steps back one. With starts 0, 10 and
// 20, the time 9.9 gives 0, exactly 10 gives 1, and 500 gives 2, since times past the end stay on
// the last segment. Times before the first start give 0, and no segments give -1. The search needs
// ascending start times, which the parser yields because durations are not negative.
int MediaPlaylist::segmentIndexAt(double seconds) const {
    if (segments.empty()) return -1;
    auto it = std::upper_bound(segments.begin(), segments.end(), seconds,
                               [](double t, const Segment& s) { return t < s.startTime; });
    if (it == segments.begin()) return 0;
    return int(std::distance(segments.begin(), it)) - 1;
}

// A quick choice between the two parsers, not a validation: the tag is looked for anywhere in the
// text. A playlist with only I-frame streams does not match, as their tag is spelled differently.
bool isMasterPlaylist(std::string_view text) {
    return text.find("#EXT-X-STREAM-INF:") != std::string_view::npos;
}

fnd::Result<MasterPlaylist> parseMasterPlaylist(std::string_view text, std::string_view playlistURL) {
    Parser p(text, playlistURL);
    if (!p.begin()) return p.error();
    MasterPlaylist master;
    bool versionSeen = false;
    // A variant whose tag has been read and whose URI has not. While it is set, only empty lines
    // and comments may come before the URI.
    std::optional<VariantStream> pending;
    std::vector<std::size_t> iFrameLines;  // where each I-frame stream was, for errors found later
    const auto& lines = p.lines();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        p.setLine(i + 1);
        std::string_view line = lines[i];
        if (line.empty()) continue;
        if (pending) {
            if (line.front() == '#') {
                if (line.starts_with("#EXT")) {
                    p.fail(PlaylistError::Inconsistent, "EXT-X-STREAM-INF is not followed by its URI");
                    return p.error();
                }
                continue;  // a comment
            }
            auto uri = p.resolve(line);
            if (!uri) return p.error();
            pending->uri = *uri;
            master.variants.push_back(std::move(*pending));
            pending.reset();
            // Tested after the insertion, so exactly kMaxPlaylistEntries variants are still
            // accepted.
            if (master.variants.size() > kMaxPlaylistEntries) {
                p.fail(PlaylistError::Inconsistent, "too many variants");
                return p.error();
            }
            continue;
        }
        if (line.front() != '#') {
            p.fail(PlaylistError::Inconsistent, "URI without EXT-X-STREAM-INF");
            return p.error();
        }
        if (hasTag(line, "#EXT-X-VERSION:")) {
            if (!versionTag(p, line, master.version, versionSeen)) return p.error();
        } else if (hasTag(line, "#EXT-X-INDEPENDENT-SEGMENTS")) {
            master.independentSegments = true;
        } else if (hasTag(line, "#EXT-X-STREAM-INF:")) {
            auto a = p.attributes(tagValue(line, "#EXT-X-STREAM-INF:"));
            if (!a) return p.error();
            StreamAttributes shared;
            if (!streamAttributes(p, *a, shared)) return p.error();
            VariantStream v;
            v.bandwidth = shared.bandwidth;
            v.averageBandwidth = shared.averageBandwidth;
            v.resolution = shared.resolution;
            v.codecs = std::move(shared.codecs);
            if (auto fr = p.enumerated(*a, "FRAME-RATE", false)) {
                auto value = p.decimal(*fr, "FRAME-RATE");
                if (!value) return p.error();
                v.frameRate = *value;
            }
            if (auto audio = p.quoted(*a, "AUDIO", false)) v.audioGroup = *audio;
            if (auto subs = p.quoted(*a, "SUBTITLES", false)) v.subtitlesGroup = *subs;
            // Catches AUDIO or SUBTITLES written without quotes, which would otherwise pass as
            // absent.
            if (p.failed()) return p.error();
            pending = std::move(v);
        } else if (hasTag(line, "#EXT-X-I-FRAME-STREAM-INF:")) {
            auto a = p.attributes(tagValue(line, "#EXT-X-I-FRAME-STREAM-INF:"));
            if (!a) return p.error();
            StreamAttributes shared;
            if (!streamAttributes(p, *a, shared)) return p.error();
            IFrameStream f;
            f.bandwidth = shared.bandwidth;
            f.averageBandwidth = shared.averageBandwidth;
            f.resolution = shared.resolution;
            f.codecs = std::move(shared.codecs);
            if (auto video = p.quoted(*a, "VIDEO", false)) f.videoGroup = *video;
            auto uri = p.quoted(*a, "URI", true);
            if (!uri) return p.error();
            auto resolved = p.resolve(*uri);
            if (!resolved) return p.error();
            f.uri = *resolved;
            master.iFrameStreams.push_back(std::move(f));
            // Kept in step with iFrameStreams, entry for entry, so that the group check after the
            // loop can name the right line.
            iFrameLines.push_back(i + 1);
            if (master.iFrameStreams.size() > kMaxPlaylistEntries) {
                p.fail(PlaylistError::Inconsistent, "too many I-frame streams");
                return p.error();
            }
        } else if (hasTag(line, "#EXT-X-MEDIA:")) {
            auto a = p.attributes(tagValue(line, "#EXT-X-MEDIA:"));
            if (!a) return p.error();
            Rendition r;
            auto type = p.enumerated(*a, "TYPE", true);
            // Each attribute is read only if the one before was found, so testing name alone
            // covers all three, and the first problem is the one reported.
            auto group = type ? p.quoted(*a, "GROUP-ID", true) : std::nullopt;
            auto name = group ? p.quoted(*a, "NAME", true) : std::nullopt;
            if (!name) return p.error();
            if (*type == "AUDIO")
                r.type = RenditionType::Audio;
            else if (*type == "VIDEO")
                r.type = RenditionType::Video;
            else if (*type == "SUBTITLES")
                r.type = RenditionType::Subtitles;
            else if (*type == "CLOSED-CAPTIONS")
                r.type = RenditionType::ClosedCaptions;
            else {
                p.fail(PlaylistError::BadValue, "unknown TYPE " + *type);
                return p.error();
            }
            r.groupId = *group;
            r.name = *name;
            if (auto lang = p.quoted(*a, "LANGUAGE", false)) r.language = *lang;
            if (auto ch = p.quoted(*a, "CHARACTERISTICS", false)) r.characteristics = *ch;
            auto isDefault = p.yesNo(*a, "DEFAULT");
            auto autoselect = isDefault ? p.yesNo(*a, "AUTOSELECT") : std::nullopt;
            auto forced = autoselect ? p.yesNo(*a, "FORCED") : std::nullopt;
            if (!forced) return p.error();
            r.isDefault = *isDefault;
            r.autoselect = *autoselect;
            r.forced = *forced;
            // Only a written AUTOSELECT=NO contradicts the default. With DEFAULT=YES alone the
            // playlist is accepted and autoselect stays false.
            if (r.isDefault && a->contains("AUTOSELECT") && !r.autoselect) {
                p.fail(PlaylistError::Inconsistent, "DEFAULT=YES requires AUTOSELECT=YES");
                return p.error();
            }
            auto uri = p.quoted(*a, "URI", false);
            // Must come before uri is tested: a URI without quotes also gives an empty result and
            // would be taken for a missing one.
            if (p.failed()) return p.error();
            if (r.type == RenditionType::ClosedCaptions && uri) {
                p.fail(PlaylistError::Inconsistent, "CLOSED-CAPTIONS must not have a URI");
                return p.error();
            }
            if (r.type == RenditionType::Subtitles && !uri) {
                p.fail(PlaylistError::MissingAttribute, "SUBTITLES requires a URI");
                return p.error();
            }
            if (uri) {
                auto resolved = p.resolve(*uri);
                if (!resolved) return p.error();
                r.uri = *resolved;
            }
            // Renditions are told apart by type, group and name together, so one name may recur in
            // another group or under another type.
            for (const auto& other : master.renditions)
                if (other.type == r.type && other.groupId == r.groupId && other.name == r.name) {
                    p.fail(PlaylistError::Inconsistent, "two renditions named " + r.name + " in one group");
                    return p.error();
                }
            master.renditions.push_back(std::move(r));
            if (master.renditions.size() > kMaxPlaylistEntries) {
                p.fail(PlaylistError::Inconsistent, "too many renditions");
                return p.error();
            }
        } else if (hasTag(line, "#EXTINF:") || hasTag(line, "#EXT-X-TARGETDURATION:") ||
                   hasTag(line, "#EXT-X-MEDIA-SEQUENCE:") || hasTag(line, "#EXT-X-ENDLIST") ||
                   hasTag(line, "#EXT-X-KEY:") || hasTag(line, "#EXT-X-BYTERANGE:") ||
                   hasTag(line, "#EXT-X-PLAYLIST-TYPE:") || hasTag(line, "#EXT-X-MAP:") ||
                   hasTag(line, "#EXT-X-DISCONTINUITY")) {
            p.fail(PlaylistError::Inconsistent, "media playlist tag in a master playlist");
            return p.error();
        }
        // Other tags and comments are ignored, as the format asks.
    }
    p.setLastLine();
    if (pending) {
        p.fail(PlaylistError::Inconsistent, "EXT-X-STREAM-INF at the end without its URI");
        return p.error();
    }
    if (master.variants.empty()) {
        p.fail(PlaylistError::Inconsistent, "master playlist without variants");
        return p.error();
    }
    // Done after the loop because an EXT-X-MEDIA line may stand below the variant that refers to
    // its group.
    for (const auto& v : master.variants) {
        if (!v.audioGroup.empty() && master.renditionsOf(RenditionType::Audio, v.audioGroup).empty()) {
            p.fail(PlaylistError::Inconsistent, "AUDIO group " + v.audioGroup + " has no rendition");
            return p.error();
        }
        if (!v.subtitlesGroup.empty() &&
            master.renditionsOf(RenditionType::Subtitles, v.subtitlesGroup).empty()) {
            p.fail(PlaylistError::Inconsistent, "SUBTITLES group " + v.subtitlesGroup + " has no rendition");
            return p.error();
        }
    }
    for (std::size_t n = 0; n < master.iFrameStreams.size(); ++n) {
        const auto& f = master.iFrameStreams[n];
        if (!f.videoGroup.empty() && master.renditionsOf(RenditionType::Video, f.videoGroup).empty()) {
            // Moves the reported line back from the end to the stream's own tag.
            p.setLine(iFrameLines[n]);
            p.fail(PlaylistError::Inconsistent, "VIDEO group " + f.videoGroup + " has no rendition");
            return p.error();
        }
    }
    // A failure noted without an early return fails the whole playlist too.
    if (auto error = p.error()) return error;
    return master;
}

// Two kinds of state run through the loop. The pending segment, its byte range and the
// discontinuity flag are used up by the next URI line; the keys and the initialization map stay in
// force for later segments until a tag changes them.
fnd::Result<MediaPlaylist> parseMediaPlaylist(std::string_view text, std::string_view playlistURL) {
    Parser p(text, playlistURL);
    if (!p.begin()) return p.error();
    MediaPlaylist media;
    bool versionSeen = false, targetSeen = false, sequenceSeen = false, typeSeen = false;
    std::optional<Segment> pending;  // after EXTINF, waiting for its URI
    bool discontinuity = false;
    // Kept as text because a range without an offset can only be worked out once the segment's URI
    // is known.
    std::optional<std::string> pendingRange;
    // The keys in force: one per KEYFORMAT, in the order their formats first appeared.
    std::vector<std::shared_ptr<const Key>> keys;
    // Has to be recomputed whenever keys changes.
    std::shared_ptr<const Key> key;  // preferredKey(keys)
    std::shared_ptr<const MediaInitialization> map;
    std::optional<ByteRange> previousRange;
    std::string previousUri;
    double start = 0;
    const auto& lines = p.lines();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        p.setLine(i + 1);
        std::string_view line = lines[i];
        if (line.empty()) continue;
        if (line.front() != '#') {
            if (!pending) {
                p.fail(PlaylistError::Inconsistent, "URI without EXTINF");
                return p.error();
            }
            auto uri = p.resolve(line);
            if (!uri) return p.error();
            Segment s = std::move(*pending);
            // Moving from the optional leaves it engaged, so without the reset the next URI would
            // pass as having its own EXTINF.
            pending.reset();
            s.uri = *uri;
            if (pendingRange) {
                auto range = byteRange(p, *pendingRange, previousRange, s.uri, previousUri);
                if (!range) return p.error();
                s.byteRange = range;
                pendingRange.reset();
            }
            // Overwritten even when this segment has no range, so a range without an offset must
            // directly follow a segment that had one.
            previousRange = s.byteRange;
            previousUri = s.uri;
            // Uses the count before insertion: with a media sequence of 100 the third segment gets
            // 102. This holds because EXT-X-MEDIA-SEQUENCE is refused once a segment has begun.
            s.sequenceNumber = media.mediaSequence + std::int64_t(media.segments.size());
            s.startTime = start;
            // Clears the flag as it is read, so one tag marks one segment.
            s.discontinuity = std::exchange(discontinuity, false);
            // Copies the list of pointers. Later key tags put new Key objects into the working
            // list, so segments already stored keep their own.
            s.keys = keys;
            s.key = key;
            s.map = map;
            start += s.duration;
            media.segments.push_back(std::move(s));
            if (media.segments.size() > kMaxPlaylistEntries) {
                p.fail(PlaylistError::Inconsistent, "too many segments");
                return p.error();
            }
            continue;
        }
        // Comments may still follow the end tag. A URI there fails as well, because no EXTINF can
        // be pending at that point.
        if (media.endList && line.starts_with("#EXT")) {
            p.fail(PlaylistError::Inconsistent, "tag after EXT-X-ENDLIST");
            return p.error();
        }
        // Other tags may stand between EXTINF and its URI. A key, map, range or discontinuity
        // there applies to this very segment, since that state is read at the URI line.
        if (pending && (hasTag(line, "#EXTINF:") || hasTag(line, "#EXT-X-ENDLIST"))) {
            p.fail(PlaylistError::Inconsistent, "EXTINF is not followed by its URI");
            return p.error();
        }
        if (hasTag(line, "#EXT-X-VERSION:")) {
            if (!versionTag(p, line, media.version, versionSeen)) return p.error();
        } else if (hasTag(line, "#EXT-X-TARGETDURATION:")) {
            if (targetSeen) {
                p.fail(PlaylistError::Inconsistent, "EXT-X-TARGETDURATION given twice");
                return p.error();
            }
            targetSeen = true;
            auto v = p.integer(tagValue(line, "#EXT-X-TARGETDURATION:"), "EXT-X-TARGETDURATION");
            if (!v) return p.error();
            if (*v == 0 || *v > 86400) {
                p.fail(PlaylistError::BadValue, "EXT-X-TARGETDURATION out of range");
                return p.error();
            }
            media.targetDuration = int(*v);
        } else if (hasTag(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            // pending is tested too, because the first segment begins at its EXTINF and is not yet
            // in the list.
            if (sequenceSeen || !media.segments.empty() || pending) {
                p.fail(PlaylistError::Inconsistent, "EXT-X-MEDIA-SEQUENCE after a segment or given twice");
                return p.error();
            }
            sequenceSeen = true;
            auto v = p.integer(tagValue(line, "#EXT-X-MEDIA-SEQUENCE:"), "EXT-X-MEDIA-SEQUENCE");
            if (!v) return p.error();
            // Leaves ample room in 64 bits for adding the segment count.
            if (*v > (std::int64_t(1) << 53)) {
                p.fail(PlaylistError::BadValue, "EXT-X-MEDIA-SEQUENCE too large");
                return p.error();
            }
            media.mediaSequence = *v;
        } else if (hasTag(line, "#EXT-X-PLAYLIST-TYPE:")) {
            std::string_view v = tagValue(line, "#EXT-X-PLAYLIST-TYPE:");
            if (typeSeen) {
                p.fail(PlaylistError::Inconsistent, "EXT-X-PLAYLIST-TYPE given twice");
                return p.error();
            }
            typeSeen = true;
            if (v == "VOD")
                media.playlistType = PlaylistType::VOD;
            else if (v == "EVENT")
                media.playlistType = PlaylistType::Event;
            else {
                p.fail(PlaylistError::BadValue, "EXT-X-PLAYLIST-TYPE must be VOD or EVENT");
                return p.error();
            }
        } else if (hasTag(line, "#EXTINF:")) {
            std::string_view v = tagValue(line, "#EXTINF:");
            std::size_t comma = v.find(',');
            // Without a comma the whole value is the duration. Only the first comma separates, so
            // "9.9,One, two" gives the title "One, two".
            auto duration = p.decimal(v.substr(0, comma), "EXTINF");
            if (!duration) return p.error();
            // Catches an overlong segment at its own line when the target is already known; the
            // loop at the end covers a target that comes later.
            if (targetSeen && longerThanTarget(*duration, media.targetDuration)) {
                p.fail(PlaylistError::Inconsistent, "segment longer than EXT-X-TARGETDURATION");
                return p.error();
            }
            Segment s;
            s.duration = *duration;
            if (comma != std::string_view::npos) s.title = std::string(v.substr(comma + 1));
            pending = std::move(s);
        } else if (hasTag(line, "#EXT-X-BYTERANGE:")) {
            pendingRange = std::string(tagValue(line, "#EXT-X-BYTERANGE:"));
        } else if (hasTag(line, "#EXT-X-DISCONTINUITY")) {
            discontinuity = true;
        } else if (hasTag(line, "#EXT-X-ENDLIST")) {
            media.endList = true;
        } else if (hasTag(line, "#EXT-X-KEY:")) {
            auto a = p.attributes(tagValue(line, "#EXT-X-KEY:"));
            if (!a) return p.error();
            auto method = p.enumerated(*a, "METHOD", true);
            if (!method) return p.error();
            auto k = std::make_shared<Key>();
            // Kept beside the enum because SAMPLE-AES and SAMPLE-AES-CTR share one KeyMethod
            // value.
            k->methodName = *method;
            if (*method == "NONE")
                k->method = KeyMethod::None;
            else if (*method == "AES-128")
                k->method = KeyMethod::AES128;
            else if (*method == "SAMPLE-AES" || *method == "SAMPLE-AES-CTR")
                k->method = KeyMethod::SampleAES;
            else {
                p.fail(PlaylistError::BadValue, "unknown METHOD " + *method);
                return p.error();
            }
            auto uri = p.quoted(*a, "URI", false);
            if (p.failed()) return p.error();
            if (k->method == KeyMethod::None) {
                if (uri || a->contains("IV") || a->contains("KEYFORMAT")) {
                    p.fail(PlaylistError::Inconsistent, "METHOD=NONE with other attributes");
                    return p.error();
                }
                // NONE ends the keys of all formats at once, for the segments that follow.
                keys.clear();
                key.reset();
                continue;
            }
            if (!uri) {
                p.fail(PlaylistError::MissingAttribute, "missing URI");
                return p.error();
            }
            // "skd" key URIs are opaque identifiers, kept as written.
            if (uri->starts_with("skd://") || uri->starts_with("SKD://")) {
                k->uri = *uri;
            } else {
                auto resolved = p.resolve(*uri);
                if (!resolved) return p.error();
                k->uri = *resolved;
            }
            if (auto iv = p.enumerated(*a, "IV", false)) {
                k->iv = hexIV(*iv);
                // hexIV() returns empty for a malformed value, which stored in the key would look
                // like no IV given.
                if (!k->iv) {
                    p.fail(PlaylistError::BadValue, "IV must be 0x and 32 hexadecimal digits");
                    return p.error();
                }
            }
            if (auto format = p.quoted(*a, "KEYFORMAT", false)) k->keyFormat = *format;
            if (auto versions = p.quoted(*a, "KEYFORMATVERSIONS", false)) k->keyFormatVersions = *versions;
            if (p.failed()) return p.error();
            // A key replaces the one of its own format; keys of other formats stay in force with it.
            auto same = std::find_if(keys.begin(), keys.end(),
                                     [&k](const auto& other) { return other->keyFormat == k->keyFormat; });
            // Replacing in place keeps the format's position, and preferredKey() goes by position:
            // with formats A and B in force, a new A key still comes first.
            if (same != keys.end()) {
                *same = std::move(k);
            } else if (keys.size() >= kMaxKeysInForce) {
                p.fail(PlaylistError::Inconsistent, "too many key formats in force");
                return p.error();
            } else {
                keys.push_back(std::move(k));
            }
            key = preferredKey(keys);
        } else if (hasTag(line, "#EXT-X-MAP:")) {
            auto a = p.attributes(tagValue(line, "#EXT-X-MAP:"));
            if (!a) return p.error();
            auto uri = p.quoted(*a, "URI", true);
            if (!uri) return p.error();
            auto m = std::make_shared<MediaInitialization>();
            auto resolved = p.resolve(*uri);
            if (!resolved) return p.error();
            m->uri = *resolved;
            if (auto range = p.quoted(*a, "BYTERANGE", false)) {
                // A map has no earlier range to continue from, so the offset is required here,
                // before byteRange() could report the lack as a broken sequence.
                if (range->find('@') == std::string::npos) {
                    p.fail(PlaylistError::BadValue, "EXT-X-MAP BYTERANGE needs an offset");
                    return p.error();
                }
                m->byteRange = byteRange(p, *range, std::nullopt, m->uri, {});
                if (!m->byteRange) return p.error();
            }
            if (p.failed()) return p.error();
            // A fresh object for each tag, so segments already stored keep the map they were
            // given.
            map = std::move(m);
        } else if (hasTag(line, "#EXT-X-STREAM-INF:") || hasTag(line, "#EXT-X-MEDIA:") ||
                   hasTag(line, "#EXT-X-I-FRAME-STREAM-INF:")) {
            p.fail(PlaylistError::Inconsistent, "master playlist tag in a media playlist");
            return p.error();
        }
    }
    p.setLastLine();
    if (pending) {
        p.fail(PlaylistError::Inconsistent, "EXTINF at the end without its URI");
        return p.error();
    }
    // Reached when a range was read after the last segment's URI and nothing used it.
    if (pendingRange) {
        p.fail(PlaylistError::Inconsistent, "EXT-X-BYTERANGE without a segment");
        return p.error();
    }
    if (!targetSeen) {
        p.fail(PlaylistError::MissingAttribute, "missing EXT-X-TARGETDURATION");
        return p.error();
    }
    // Repeats the length test for segments that stood above the target duration. The reported line
    // is the last one, so the message names the sequence number instead.
    for (const auto& s : media.segments)
        if (longerThanTarget(s.duration, media.targetDuration)) {
            p.fail(PlaylistError::Inconsistent,
                   "segment " + std::to_string(s.sequenceNumber) + " is longer than EXT-X-TARGETDURATION");
            return p.error();
        }
    // A failure noted without an early return fails the whole playlist too.
    if (auto error = p.error()) return error;
    return media;
}

}  // namespace media

/*
 * Turns Value trees into JSON text and back, with strict Base64 underneath for byte values.
 * Reading runs the library's event parser into ValueBuilder, which keeps a stack of open
 * containers and turns tagged objects into dates, bytes or archived objects as each one closes.
 * Writing has two routes that must agree on content: CompactWriter appends compact text directly,
 * while encode builds a tree for pretty output. Plain mode is lenient about tags and writes
 * objects as null; Archive mode escapes keys that start with a dollar sign, and fails on a tag it
 * cannot read or an object it cannot archive. Both directions limit nesting by kMaxJSONDepth.
 */
#include "foundation/Json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "foundation/detail/JsonCodec.h"

namespace fnd {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the position of c in kBase64Alphabet, so 'A' is 0, 'a' is 26 and '0' is 52. Anything else
// gives -1, and that includes '=', so base64Decode must deal with padding before it calls this.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, highest first. A remainder
// of one or two bytes is filled up with zero bits and padded with '='. Empty input gives an empty
// string.
std::string base64EncodeBytes(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    // Rounds up to whole groups, which is the exact output length: 4 bytes give (4 + 2) / 3 * 4 =
    // 8 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    std::size_t left = size - i;
    // One byte fills two digits. "M" is 0x4D, so n is 0x4D0000: the top six bits are 19 ('T'), the
    // next six are 16 ('Q'), and the result is "TQ==".
    if (left == 1) {
        unsigned n = bytes[i] << 16;
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += "==";
    } else if (left == 2) {
        // Two bytes fill three digits, the last of which carries only four data bits: "Ma" becomes
        // "TWE=".
        unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace

std::string base64Encode(const Bytes& bytes) {
    return base64EncodeBytes(bytes.data(), bytes.size());
}

std::string base64Encode(std::string_view bytes) {
    return base64EncodeBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Accepts only text that base64Encode could have produced, so each byte sequence has exactly one
// accepted spelling. Empty text decodes to empty bytes, which is different from the nothing
// returned for bad text.
std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group. An '=' elsewhere falls
            // through to base64Digit, which refuses it.
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            d[k] = base64Digit(c);
            if (d[k] < 0) return std::nullopt;
        }
        // Reverses the encoder: four digits make 24 bits, and each '=' removes one byte from the
        // end. "TQ==" gives digits 19, 16, 0, 0 with padding 2, so only the top byte 0x4D is kept.
        // "TR==" has digit 17 in second place, and 17 & 15 is 1, so the check below refuses it.
        unsigned n = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
        // Bits below the last full byte must be zero for the text to be canonical.
        if ((padding == 1 && (d[2] & 3) != 0) || (padding == 2 && (d[1] & 15) != 0)) return std::nullopt;
    }
    return out;
}

namespace detail {

namespace {

using Json = nlohmann::ordered_json;

// A key is a tag when it starts with a single '$': "$date" and a lone "$" are tags. "$$date" is
// not, because a doubled '$' is how Archive mode writes an ordinary key that begins with '$'.
bool isTagKey(const std::string& key) {
    return !key.empty() && key[0] == '$' && (key.size() == 1 || key[1] != '$');
}

// Builds a Value straight from the parser's events; no intermediate JSON tree.
class ValueBuilder {
  public:
    // The parser calls these methods by name, with no base class involved, so their names and
    // signatures have to stay as the library expects. Returning false from one of them stops the
    // parse.
    explicit ValueBuilder(JsonMode mode) : mode_(mode) {}

    bool null() { return add(Value::null()); }
    bool boolean(bool v) { return add(Value(v)); }
    bool number_integer(std::int64_t v) { return add(Value(v)); }
    // The library reports integers without a minus sign here and negative ones through
    // number_integer, so ordinary positive numbers take this path. 9223372036854775807 still fits
    // and stays an integer; one more becomes a double.
    bool number_unsigned(std::uint64_t v) {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return add(Value(static_cast<double>(v)));
        return add(Value(static_cast<std::int64_t>(v)));
    }
    bool number_float(double v, const std::string&) { return add(Value(v)); }
    bool string(std::string& v) { return add(Value(std::move(v))); }
    // Needed to complete the parser's interface; JSON text itself has no binary values, so bytes
    // arrive as tagged strings.
    bool binary(std::vector<std::uint8_t>& v) { return add(Value(Bytes(v.begin(), v.end()))); }
    bool start_object(std::size_t) { return push(true); }
    // Holds the key in the open frame until its value is complete. Nested containers push frames
    // of their own, so they do not disturb it.
    bool key(std::string& k) {
        frames_.back().key = std::move(k);
        return true;
    }
    // The frame is popped before the finished value is added, so that add sees the parent
    // container, or no frame at all for the root. Inner objects close first, so their tags are
    // already decoded when the outer one is examined.
    bool end_object() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        auto value = finishObject(std::move(frame.dictionary));
        if (!value) return false;
        return add(std::move(*value));
    }
    bool start_array(std::size_t) { return push(false); }
    bool end_array() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return add(Value(std::move(frame.array)));
    }
    // Drops the message and position; the caller learns only that the text could not be read.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // Moves the root out, so it can be asked for only once. The separate done_ flag is needed
    // because in Archive mode a root of {"$absent":true} is a valid result that is itself an
    // absent value.
    std::optional<Value> result() {
        if (!done_) return std::nullopt;
        return std::move(root_);
    }

  private:
    // One container that is still open. Only the member matching isObject is filled, and key is
    // the one waiting for its value.
    struct Frame {
        bool isObject;
        Dictionary dictionary;
        Array array;
        std::string key;
    };

    bool push(bool isObject) {
        // With kMaxJSONDepth containers already open, another is refused, which ends the whole
        // parse.
        if (static_cast<int>(frames_.size()) >= kMaxJSONDepth) return false;
        frames_.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    // Puts a finished value where it belongs: as the root when no container is open, under the
    // waiting key of an object, or at the end of an array.
    bool add(Value value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            done_ = true;
            return true;
        }
        Frame& top = frames_.back();
        if (top.isObject) {
            top.dictionary.set(std::move(top.key), std::move(value));
            // A moved-from string has unspecified contents, so it is emptied explicitly before the
            // next key.
            top.key.clear();
        } else {
            top.array.push_back(std::move(value));
        }
        return true;
    }

    // Decides what a closed object means. In Plain mode an unreadable tag simply stays a
    // dictionary; in Archive mode it gives nothing, and end_object then fails the parse.
    std::optional<Value> finishObject(Dictionary dictionary) {
        if (mode_ == JsonMode::Plain) {
            if (dictionary.size() == 1) {
                const auto& [key, value] = *dictionary.begin();
                if (key == "$date" && value.isNumber() && !value.isBool())
                    return Value(Date(value.doubleValue()));
                if (key == "$bytes" && value.isString()) {
                    // Bad Base64 falls through to the plain dictionary below, so foreign JSON that
                    // happens to use this key is still readable.
                    if (auto bytes = base64Decode(*value.asString())) return Value(std::move(*bytes));
                }
            }
            return Value(std::move(dictionary));
        }
        bool tagged = false;
        // A single tag key is enough to treat the whole object as a tag, so a tag mixed with
        // ordinary keys is refused by decodeTag instead of being read as data.
        for (const auto& entry : dictionary) tagged = tagged || isTagKey(entry.first);
        if (!tagged) {
            Dictionary plain;
            for (const auto& [key, value] : dictionary) {
                // Removes the one '$' that the writer added: "$$date" becomes the ordinary key
                // "$date". For an empty key, key[0] is the string's terminator, so it passes
                // unchanged.
                plain.set(key[0] == '$' ? key.substr(1) : key, value);
            }
            return Value(std::move(plain));
        }
        return decodeTag(dictionary);
    }

    // Accepts the exact shapes the archive writers produce and gives nothing for others, so a
    // damaged archive fails as a whole.
    static std::optional<Value> decodeTag(const Dictionary& d) {
        if (d.size() == 1) {
            const auto& [key, value] = *d.begin();
            if (key == "$date" && (value.isInteger() || value.isDouble()))
                return Value(Date(value.doubleValue()));
            if (key == "$bytes" && value.isString()) {
                if (auto bytes = base64Decode(*value.asString())) return Value(std::move(*bytes));
                return std::nullopt;
            }
            // Only the type is checked, so false reads as absent too.
            if (key == "$absent" && value.isBool()) return Value();
            if (key == "$double" && value.isString()) {
                const std::string& s = *value.asString();
                if (s == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
                if (s == "inf") return Value(std::numeric_limits<double>::infinity());
                if (s == "-inf") return Value(-std::numeric_limits<double>::infinity());
            }
            return std::nullopt;
        }
        if (d.size() == 2) {
            // Looked up by name, so the order of the two keys does not matter. Two other keys fail
            // the checks that follow.
            const Value& name = d["$class"];
            const Value& fields = d["$values"];
            if (!name.isString() || fields.isAbsent()) return std::nullopt;
            // The fields have been decoded by now, nested objects included, so the object is
            // rebuilt from finished values.
            auto object = decodeArchivedObject(*name.asString(), fields);
            if (!object) return std::nullopt;
            return Value(std::move(object));
        }
        return std::nullopt;
    }

    JsonMode mode_;
    std::vector<Frame> frames_;
    Value root_;
    bool done_ = false;
};

// Writes a Value as a JSON tree. Returns false when something cannot be written.
bool encode(const Value& value, JsonMode mode, int depth, Json& out) {
    if (depth > kMaxJSONDepth) return false;
    const bool archive = mode == JsonMode::Archive;
    switch (value.type()) {
        case Value::Type::Absent:
            // The doubled braces make an object: the library reads a list of pairs that begin with
            // a string as keys and values.
            out = archive ? Json{{"$absent", true}} : Json(nullptr);
            return true;
        case Value::Type::Null:
            out = nullptr;
            return true;
        case Value::Type::Bool:
            out = *value.asBool();
            return true;
        case Value::Type::Integer:
            out = *value.asInteger();
            return true;
        case Value::Type::Double: {
            double d = *value.asDouble();
            if (std::isfinite(d)) {
                out = d;
            } else if (archive) {
                out = Json{{"$double", std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf")}};
            } else {
                out = nullptr;
            }
            return true;
        }
        case Value::Type::String:
            out = *value.asString();
            return true;
        case Value::Type::Bytes:
            out = Json{{"$bytes", base64Encode(*value.asBytes())}};
            return true;
        case Value::Type::Date:
            out = Json{{"$date", value.asDate()->timeIntervalSince1970()}};
            return true;
        case Value::Type::Array: {
            out = Json::array();
            for (const Value& item : value.arrayItems()) {
                Json child;
                if (!encode(item, mode, depth + 1, child)) return false;
                out.push_back(std::move(child));
            }
            return true;
        }
        case Value::Type::Dictionary: {
            out = Json::object();
            for (const auto& [key, item] : value.dictionaryItems()) {
                // Leaving the key out keeps absent distinct from null. Arrays do write absent
                // items, since skipping one would shift the positions after it.
                if (item.isAbsent()) continue;
                Json child;
                if (!encode(item, mode, depth + 1, child)) return false;
                // Doubles a leading '$' so that user data cannot be taken for a tag on reading:
                // "$date" is stored as "$$date". ValueBuilder::finishObject undoes this.
                out[archive && !key.empty() && key[0] == '$' ? "$" + key : key] = std::move(child);
            }
            return true;
        }
        case Value::Type::Object: {
            if (!archive) {
                out = nullptr;
                return true;
            }
            auto object = value.asObject();
            auto archived = object ? encodeArchivedObject(*object) : std::nullopt;
            // One object that cannot be archived fails the entire value, so no archive is written
            // with a silent gap.
            if (!archived) return false;
            Json fields;
            // The fields count as one level deeper, matching the nesting of the "$values" entry in
            // the text.
            if (!encode(archived->fields, mode, depth + 1, fields)) return false;
            out = Json::object();
            out["$class"] = archived->className;
            out["$values"] = std::move(fields);
            return true;
        }
    }
    // Reached only if the type matches none of the cases above.
    return false;
}

// The compact text of a value written straight out, without building a JSON tree first: archives of
// every imported item go through here. The text is the one the tree would dump, byte for byte; the
// rare parts whose spelling belongs to the JSON library (non-ASCII text, doubles) are written by it.
class CompactWriter {
  public:
    // Keeps a reference to the caller's string and appends to it, so that string has to outlive
    // the writer.
    CompactWriter(JsonMode mode, std::string& out) : archive_(mode == JsonMode::Archive), out_(out) {}

    // Appends the text of value to out_. When it returns false, out_ already holds the beginning
    // of the text, so the caller has to throw it away.
    bool write(const Value& value, int depth) {
        if (depth > kMaxJSONDepth) return false;
        switch (value.type()) {
            case Value::Type::Absent:
                out_ += archive_ ? "{\"$absent\":true}" : "null";
                return true;
            case Value::Type::Null:
                out_ += "null";
                return true;
            case Value::Type::Bool:
                out_ += *value.asBool() ? "true" : "false";
                return true;
            case Value::Type::Integer:
                out_ += std::to_string(*value.asInteger());
                return true;
            case Value::Type::Double: {
                double d = *value.asDouble();
                if (std::isfinite(d)) {
                    // The library keeps a fraction on whole doubles, as in 1.0, so they read back
                    // as doubles and not as integers.
                    out_ += Json(d).dump();
                } else if (archive_) {
                    out_ += "{\"$double\":";
                    string(std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf"));
                    out_ += '}';
                } else {
                    out_ += "null";
                }
                return true;
            }
            case Value::Type::String:
                string(*value.asString());
                return true;
            case Value::Type::Bytes:
                out_ += "{\"$bytes\":";
                string(base64Encode(*value.asBytes()));
                out_ += '}';
                return true;
            case Value::Type::Date:
                out_ += "{\"$date\":";
                out_ += Json(value.asDate()->timeIntervalSince1970()).dump();
                out_ += '}';
                return true;
            case Value::Type::Array: {
                out_ += '[';
                bool first = true;
                for (const Value& item : value.arrayItems()) {
                    if (!first) out_ += ',';
                    first = false;
                    if (!write(item, depth + 1)) return false;
                }
                out_ += ']';
                return true;
            }
            case Value::Type::Dictionary: {
                out_ += '{';
                bool first = true;
                for (const auto& [key, item] : value.dictionaryItems()) {
                    if (item.isAbsent()) continue;
                    if (!first) out_ += ',';
                    // Cleared only after the absent check, so a skipped first entry leaves no
                    // leading comma.
                    first = false;
                    if (archive_ && !key.empty() && key[0] == '$') {
                        string("$" + key);
                    } else {
                        string(key);
                    }
                    out_ += ':';
                    if (!write(item, depth + 1)) return false;
                }
                out_ += '}';
                return true;
            }
            case Value::Type::Object: {
                if (!archive_) {
                    out_ += "null";
                    return true;
                }
                auto object = value.asObject();
                auto archived = object ? encodeArchivedObject(*object) : std::nullopt;
                if (!archived) return false;
                out_ += "{\"$class\":";
                string(archived->className);
                out_ += ",\"$values\":";
                if (!write(archived->fields, depth + 1)) return false;
                out_ += '}';
                return true;
            }
        }
        return false;
    }

  private:
    // Appends text as a quoted JSON string. Pure ASCII is escaped here; a single byte of 0x80 or
    // above hands the whole string to the library, whose output already includes the quotes.
    void string(std::string_view text) {
        for (unsigned char c : text) {
            if (c >= 0x80) {
                // Validation and replacement of bad sequences are the library's.
                out_ += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
        }
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        // Unescaped stretches are copied in one go. For a"b the quote at index 1 copies "a", sets
        // run to 2 and writes the escape; the append after the loop then adds "b".
        std::size_t run = 0;  // start of the characters copied as they are
        for (std::size_t k = 0; k < text.size(); ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(text.data() + run, k - run);
            run = k + 1;
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    out_ += "\\u00";
                    out_ += kHex[(c >> 4) & 0xf];
                    out_ += kHex[c & 0xf];
            }
        }
        out_.append(text.data() + run, text.size() - run);
        out_ += '"';
    }

    bool archive_;
    std::string& out_;
};

}  // namespace

std::optional<Value> decodeJson(std::string_view text, JsonMode mode) {
    ValueBuilder builder(mode);
    bool ok = false;
    try {
        // The final true makes the parser insist on the end of the input, so text after the first
        // complete value is an error.
        ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!ok) return std::nullopt;
    return builder.result();
}

std::optional<std::string> encodeJson(const Value& value, JsonMode mode, bool pretty) {
    if (!pretty) {
        std::string text;
        text.reserve(256);
        // Text written before a failure is dropped with the local string, so callers never see
        // half a document.
        if (!CompactWriter(mode, text).write(value, 0)) return std::nullopt;
        return text;
    }
    Json tree;
    if (!encode(value, mode, 0, tree)) return std::nullopt;
    return tree.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace detail

std::optional<Value> parseJSON(std::string_view text) {
    return detail::decodeJson(text, detail::JsonMode::Plain);
}

std::string toJSON(const Value& value, bool pretty) {
    // Plain mode writes every kind (objects become null); only runaway nesting can fail.
    return detail::encodeJson(value, detail::JsonMode::Plain, pretty).value_or("null");
}

}  // namespace fnd

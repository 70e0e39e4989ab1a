/*
 * Turns Value trees into compact bytes and back. A Writer appends tags, lengths and payloads to
 * one growing buffer; unpack() checks the header and then lets a Reader walk the rest recursively
 * with a pointer that moves forward. Both sides remember the place of the last key and, for the
 * first kSharedCodes places, the last whole string under it. That state is not in the data, so
 * both must change it at the same points or shared strings come out wrong. A KeyTable gives both
 * sides the same key numbers, and its fingerprint in the header ties the data to that table.
 */
#include "foundation/Packed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace fnd::packed {

namespace {

constexpr std::uint8_t kMagic = 0xA7;
constexpr std::uint8_t kVersion = 1;       // keys as text
constexpr std::uint8_t kTableVersion = 2;  // keys as places in a table, or text
// The root is at depth 0, so a value inside 64 nested containers is still read and one inside 65
// is refused. This bounds the recursion of Reader::value on damaged input.
constexpr int kMaxDepth = 64;
// Larger than kSharedCodes, so the single test lastCode_ < kSharedCodes rules out both "no table
// key" and places too high to share strings.
constexpr std::uint64_t kNoCode = ~std::uint64_t{0};
// Strings that share their start with an earlier one under the same key need shorter data only
// when the shared part is longer than its length's varint.
constexpr std::size_t kMinShared = 3;

// The numbers are part of the data, so changing one misreads what was written before. End must
// stay zero: a dictionary's end is read as a varint key head of 0, and Writer::end writes this
// same byte for arrays and dictionaries.
enum Tag : std::uint8_t {
    End = 0,
    Null = 1,
    False = 2,
    True = 3,
    Integer = 4,
    Double = 5,
    String = 6,
    BytesTag = 7,
    DateTag = 8,
    ArrayTag = 9,
    DictionaryTag = 10,
    SharedString = 11,  // table data only: a string that starts as an earlier one, see Writer::string
};

// How many leading bytes two runs of `limit` bytes share; eight at a time, as most strings written
// share a long start (a page's URLs differ past the host and folder).
std::size_t sharedStart(const char* a, const char* b, std::size_t limit) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= limit; i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            // In a little-endian word the lowest differing bit lies in the first differing byte:
            // if it is bit 19, 19 / 8 = 2 more bytes match. The words differ here, so the bit
            // count is below 64.
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        }
    }
    while (i < limit && a[i] == b[i]) ++i;
    return i;
}

std::uint64_t bitsOf(double d) {
    return std::bit_cast<std::uint64_t>(d);
}

// Reads one value from bytes it does not own. The views from chunk() and those kept in shared_
// point into the input, which must outlive the reader. After a failure the position is somewhere
// inside the broken value, so the whole read has to be given up.
class Reader {
  public:
    Reader(std::string_view data, const KeyTable* keys)
        : p_(data.data()), end_(data.data() + data.size()), keys_(keys) {}

    bool atEnd() const { return p_ == end_; }

    std::optional<Value> value(int depth) {
        if (depth > kMaxDepth || p_ == end_) return std::nullopt;
        const auto tag = static_cast<std::uint8_t>(*p_++);
        switch (tag) {
            case Null:
                return Value::null();
            case False:
                return Value(false);
            case True:
                return Value(true);
            case Integer: {
                auto u = varint();
                if (!u) return std::nullopt;
                // Undoes the zigzag: the low bit is the sign, and ~(bit) + 1 spreads it to all
                // zeros or all ones. For 3, 3 >> 1 is 1, and 1 with every bit flipped is -2.
                return Value(static_cast<std::int64_t>((*u >> 1) ^ (~(*u & 1) + 1)));
            }
            case Double:
            case DateTag: {
                auto bits = fixed64();
                if (!bits) return std::nullopt;
                const double d = std::bit_cast<double>(*bits);
                return tag == Double ? Value(d) : Value(Date(d));
            }
            case String: {
                auto text = chunk();
                if (!text) return std::nullopt;
                // Must match Writer::string, which records whole strings only. A SharedString
                // leaves the entry alone, so later ones still refer to the last string that lies
                // in the data in one piece.
                if (lastCode_ < kSharedCodes) shared_[lastCode_] = *text;
                return Value(*text);
            }
            case SharedString: {
                // A null data pointer means that no whole string has been read under this place.
                // An empty string that was read has a non-null pointer and still counts.
                if (lastCode_ >= kSharedCodes || !shared_[lastCode_].data()) return std::nullopt;
                const std::string_view earlier = shared_[lastCode_];
                auto start = varint();
                if (!start || *start > earlier.size()) return std::nullopt;
                auto rest = chunk();
                if (!rest) return std::nullopt;
                std::string text;
                text.reserve(*start + rest->size());
                text.append(earlier.substr(0, *start)).append(*rest);
                return Value(std::move(text));
            }
            case BytesTag: {
                auto raw = chunk();
                if (!raw) return std::nullopt;
                return Value(fnd::Bytes(raw->begin(), raw->end()));
            }
            case ArrayTag: {
                Array items;
                while (true) {
                    if (p_ == end_) return std::nullopt;
                    // The end tag is looked at before value() is called, because value() itself
                    // refuses End: it is not a value.
                    if (static_cast<std::uint8_t>(*p_) == End) {
                        ++p_;
                        return Value(std::move(items));
                    }
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    items.push_back(std::move(*item));
                }
            }
            case DictionaryTag: {
                Dictionary entries;
                while (true) {
                    // Zero ends the dictionary. A key's length is written plus one, doubled when
                    // the odd numbers are a table's places.
                    auto head = varint();
                    if (!head) return std::nullopt;
                    if (*head == 0) return Value(std::move(entries));
                    std::string key;
                    // Cleared for each key, so a string under a key written as text neither uses
                    // nor replaces another key's entry. It is not restored after a nested
                    // dictionary: a string that follows one in an array falls under the last inner
                    // key, just as in the Writer.
                    lastCode_ = kNoCode;
                    if (keys_ && (*head & 1)) {
                        const std::string* known = keys_->key(*head >> 1);
                        if (!known) return std::nullopt;
                        key = *known;
                        lastCode_ = *head >> 1;
                    } else {
                        // The head is not zero here, and with a table it is even, so it is at
                        // least 2 and the subtraction cannot wrap. With a table, a three-byte key
                        // has the head (3 + 1) * 2 = 8, and 8 / 2 - 1 gives 3 again.
                        auto text = chunk(keys_ ? *head / 2 - 1 : *head - 1);
                        if (!text) return std::nullopt;
                        key.assign(*text);
                    }
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    entries.set(std::move(key), std::move(*item));
                }
            }
            default:
                return std::nullopt;
        }
    }

  private:
    // Seven bits per byte, lowest first, with the high bit meaning that more follow: AC 02 is 0x2C
    // + (2 << 7) = 300. If the tenth byte still asks for more, the number is refused.
    std::optional<std::uint64_t> varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_) return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(*p_++);
            v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return v;
        }
        return std::nullopt;
    }
    std::optional<std::uint64_t> fixed64() {
        if (end_ - p_ < 8) return std::nullopt;
        std::uint64_t v = 0;
        // Built from the last byte down, so the result is the same whatever the byte order of the
        // machine.
        for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p_[i]);
        p_ += 8;
        return v;
    }
    std::optional<std::string_view> chunk() {
        auto length = varint();
        if (!length) return std::nullopt;
        return chunk(*length);
    }
    std::optional<std::string_view> chunk(std::uint64_t length) {
        // Compared with what is left before the pointer moves, so a damaged length can neither run
        // past the end nor cause a large allocation.
        if (length > static_cast<std::uint64_t>(end_ - p_)) return std::nullopt;
        std::string_view s(p_, static_cast<std::size_t>(length));
        p_ += length;
        return s;
    }

    const char* p_;
    const char* end_;
    const KeyTable* keys_;
    std::uint64_t lastCode_ = kNoCode;                     // the place of the last key read
    std::array<std::string_view, kSharedCodes> shared_{};  // per place, the last whole string under it
};

}  // namespace

// A few bytes mixed: keys are short words, looked up for every key of every record written.
std::size_t KeyTable::hash(std::string_view key) {
    // The first, middle and last bytes are read below, and an empty key has none.
    if (key.empty()) return 0;
    const auto byte = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(key[i]));
    };
    return (key.size() * 0x9E3779B1u) ^ (byte(0) * 31) ^ (byte(key.size() - 1) * 131) ^
           (byte(key.size() / 2) << 9);
}

KeyTable::KeyTable(std::initializer_list<std::string_view> keys) {
    keys_.reserve(keys.size());
    std::uint32_t fnv = 2166136261u;  // FNV-1a over the keys, each ended by a zero byte
    for (std::string_view key : keys) {
        keys_.emplace_back(key);
        for (char c : key) fnv = (fnv ^ static_cast<std::uint8_t>(c)) * 16777619u;
        // Multiplying alone is the FNV step for a zero byte, as XOR with 0 changes nothing. It
        // marks where a key ends, so {"ab", "c"} and {"a", "bc"} are hashed as different input.
        fnv *= 16777619u;
    }
    fingerprint_ = static_cast<std::uint16_t>(fnv ^ (fnv >> 16));
    // A power of two, so that size - 1 works as a mask, and at least four times the number of
    // keys: 10 keys give 64 slots. Empty slots therefore remain, and the probing loops here and in
    // code() depend on them to stop.
    std::size_t size = 16;
    while (size < keys_.size() * 4) size *= 2;
    slots_.assign(size, 0);
    for (std::uint32_t i = 0; i < keys_.size(); ++i) {
        // Works on the half-built index, which so far holds the earlier keys. The repeated key
        // stays in keys_, so the places of the keys after it do not shift.
        if (code(keys_[i])) continue;  // a repeated key keeps its first place
        std::size_t slot = hash(keys_[i]) & (size - 1);
        while (slots_[slot]) slot = (slot + 1) & (size - 1);
        slots_[slot] = i + 1;
    }
}

std::optional<std::uint32_t> KeyTable::code(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (!entry) return std::nullopt;
        if (keys_[entry - 1] == key) return entry - 1;
    }
}

const std::string* KeyTable::key(std::uint64_t code) const {
    return code < keys_.size() ? &keys_[static_cast<std::size_t>(code)] : nullptr;
}

Writer::Writer(const KeyTable* keys) : keys_(keys) {
    // The header has no initial values for these pairs, so they must be set before string() reads
    // them.
    shared_.fill({kNoOffset, 0});
    out_.reserve(256);
    out_.push_back(kMagic);
    if (!keys) {
        out_.push_back(kVersion);
        return;
    }
    out_.push_back(kTableVersion);
    // Low byte first, as unpack() puts it together again.
    out_.push_back(static_cast<std::uint8_t>(keys->fingerprint()));
    out_.push_back(static_cast<std::uint8_t>(keys->fingerprint() >> 8));
}

void Writer::varint(std::uint64_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
}

void Writer::null() {
    out_.push_back(Null);
}

void Writer::boolean(bool b) {
    out_.push_back(b ? True : False);
}

void Writer::integer(std::int64_t i) {
    out_.push_back(Integer);
    // Zigzag keeps small negative numbers short: -2 becomes 3 and takes one byte, where its plain
    // 64-bit pattern would take ten. The right shift gives all ones for a negative number and zero
    // otherwise.
    varint((static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
}

void Writer::number(double d) {
    out_.push_back(Double);
    const std::uint64_t bits = bitsOf(d);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// With a table, a string written under a key whose last whole string (in the order of the data) starts
// the same way is written as the length of that start and the rest: the URLs, sizes and kinds of a
// record's images and streams repeat from one entry to the next.
void Writer::string(std::string_view s) {
    if (lastCode_ < kSharedCodes) {
        auto& [offset, length] = shared_[lastCode_];
        if (offset != kNoOffset) {
            // Points into out_, so it is valid only until the next append, which may move the
            // buffer. The shared length is therefore worked out before anything is written.
            const auto* earlier = reinterpret_cast<const char*>(out_.data()) + offset;
            const std::size_t start = sharedStart(earlier, s.data(), std::min<std::size_t>(length, s.size()));
            if (start >= kMinShared) {
                out_.push_back(SharedString);
                varint(start);
                varint(s.size() - start);
                out_.insert(out_.end(), s.begin() + static_cast<std::ptrdiff_t>(start), s.end());
                return;
            }
        }
        out_.push_back(String);
        varint(s.size());
        // Taken after the tag and length are written and before the text, so that the offset is
        // that of the first text byte.
        shared_[lastCode_] = {static_cast<std::uint32_t>(out_.size()), static_cast<std::uint32_t>(s.size())};
        out_.insert(out_.end(), s.begin(), s.end());
        return;
    }
    out_.push_back(String);
    varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
}

void Writer::bytes(const Bytes& b) {
    out_.push_back(BytesTag);
    varint(b.size());
    out_.insert(out_.end(), b.begin(), b.end());
}

void Writer::date(const Date& d) {
    out_.push_back(DateTag);
    const std::uint64_t bits = bitsOf(d.timeIntervalSince1970());
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void Writer::beginArray() {
    out_.push_back(ArrayTag);
}

void Writer::beginDictionary() {
    out_.push_back(DictionaryTag);
}

void Writer::key(std::string_view k) {
    lastCode_ = kNoCode;
    if (!keys_) {
        // The added one keeps an empty key from being written as 0, which would end the
        // dictionary.
        varint(k.size() + 1);
    } else if (auto code = keys_->code(k)) {
        varint(std::uint64_t{*code} * 2 + 1);
        lastCode_ = *code;
        return;
    } else {
        varint((k.size() + 1) * 2);
    }
    out_.insert(out_.end(), k.begin(), k.end());
}

// Writes the same bytes as key() does for a key in the table, without the lookup. The place is not
// checked here; the Reader refuses one past the table's end.
void Writer::keyCode(std::uint32_t code) {
    varint(std::uint64_t{code} * 2 + 1);
    lastCode_ = code;
}

void Writer::end() {
    out_.push_back(End);
}

bool Writer::value(const Value& v) {
    // Everything from here on is taken back if a value deep in the tree cannot be written. The
    // lambda is passed to itself so that it can recurse under this one mark.
    const std::size_t mark = out_.size();
    auto write = [this](const Value& value, auto& self) -> bool {
        switch (value.type()) {
            case Value::Type::Absent:
            case Value::Type::Object:
                return false;
            case Value::Type::Null:
                null();
                return true;
            case Value::Type::Bool:
                boolean(*value.asBool());
                return true;
            case Value::Type::Integer:
                integer(*value.asInteger());
                return true;
            case Value::Type::Double:
                number(*value.asDouble());
                return true;
            case Value::Type::String:
                string(*value.asString());
                return true;
            case Value::Type::Bytes:
                bytes(*value.asBytes());
                return true;
            case Value::Type::Date:
                date(*value.asDate());
                return true;
            case Value::Type::Array:
                beginArray();
                for (const Value& item : value.arrayItems()) {
                    if (!self(item, self)) return false;
                }
                end();
                return true;
            case Value::Type::Dictionary:
                beginDictionary();
                for (const auto& [k, item] : value.dictionaryItems()) {
                    key(k);
                    if (!self(item, self)) return false;
                }
                end();
                return true;
        }
        return false;
    };
    const std::uint64_t lastCode = lastCode_;
    if (write(v, write)) return true;
    out_.resize(mark);
    // The Reader will not see the keys that were taken back, so a string written next must count
    // under the key that was current before.
    lastCode_ = lastCode;
    for (auto& [offset, length] : shared_) {
        // These offsets point into the part cut off. The older string under that place is no
        // longer known, so the entry is emptied and the next string there is written whole, which
        // brings the Reader into step again.
        if (offset != kNoOffset && offset >= mark) offset = kNoOffset;
    }
    return false;
}

Bytes Writer::finish() && {
    return std::move(out_);
}

std::optional<Value> unpack(std::string_view data, const KeyTable* keys) {
    if (data.size() < 2 || static_cast<std::uint8_t>(data[0]) != kMagic) return std::nullopt;
    const auto version = static_cast<std::uint8_t>(data[1]);
    std::size_t header = 2;
    if (version == kTableVersion) {
        if (!keys || data.size() < 4) return std::nullopt;
        const auto fingerprint = static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[2]) |
                                                            static_cast<std::uint8_t>(data[3]) << 8);
        // Places mean nothing in another table, so a different fingerprint gives nothing instead
        // of wrong keys.
        if (fingerprint != keys->fingerprint()) return std::nullopt;
        header = 4;
    } else if (version != kVersion) {
        return std::nullopt;
    } else {
        // Data without a table has key heads that are not doubled. A table left set here would
        // make the Reader take odd heads for places.
        keys = nullptr;
    }
    Reader reader(data.substr(header), keys);
    auto value = reader.value(0);
    // Bytes left over after a complete value mean that the data is not what was written, so the
    // tree is dropped.
    if (!value || !reader.atEnd()) return std::nullopt;
    return value;
}

std::optional<Value> unpack(const Bytes& data, const KeyTable* keys) {
    return unpack(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), keys);
}

std::optional<Bytes> pack(const Value& root, const KeyTable* keys) {
    Writer writer(keys);
    if (!writer.value(root)) return std::nullopt;
    return std::move(writer).finish();
}

}  // namespace fnd::packed

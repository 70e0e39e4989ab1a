#include "foundation/Packed.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fnd::packed {

namespace {

constexpr std::uint8_t kMagic = 0xA7;
constexpr std::uint8_t kVersion = 1;       // keys as text
constexpr std::uint8_t kTableVersion = 2;  // keys as places in a table, or text
constexpr int kMaxDepth = 64;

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
};

std::uint64_t bitsOf(double d) {
    return std::bit_cast<std::uint64_t>(d);
}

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
                return Value(*text);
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
                    if (keys_ && (*head & 1)) {
                        const std::string* known = keys_->key(*head >> 1);
                        if (!known) return std::nullopt;
                        key = *known;
                    } else {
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
        if (length > static_cast<std::uint64_t>(end_ - p_)) return std::nullopt;
        std::string_view s(p_, static_cast<std::size_t>(length));
        p_ += length;
        return s;
    }

    const char* p_;
    const char* end_;
    const KeyTable* keys_;
};

bool shorterOrBefore(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

KeyTable::KeyTable(std::initializer_list<std::string_view> keys) {
    keys_.reserve(keys.size());
    std::uint32_t hash = 2166136261u;  // FNV-1a over the keys, each ended by a zero byte
    for (std::string_view key : keys) {
        keys_.emplace_back(key);
        for (char c : key) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
        hash *= 16777619u;
    }
    fingerprint_ = static_cast<std::uint16_t>(hash ^ (hash >> 16));
    for (std::uint32_t i = 0; i < keys_.size(); ++i) sorted_.emplace_back(keys_[i], i);
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const auto& a, const auto& b) { return shorterOrBefore(a.first, b.first); });
}

std::optional<std::uint32_t> KeyTable::code(std::string_view key) const {
    auto it = std::lower_bound(
        sorted_.begin(), sorted_.end(), key,
        [](const auto& entry, std::string_view k) { return shorterOrBefore(entry.first, k); });
    if (it == sorted_.end() || it->first != key) return std::nullopt;
    return it->second;
}

const std::string* KeyTable::key(std::uint64_t code) const {
    return code < keys_.size() ? &keys_[static_cast<std::size_t>(code)] : nullptr;
}

Writer::Writer(const KeyTable* keys) : keys_(keys) {
    out_.reserve(256);
    out_.push_back(kMagic);
    if (!keys) {
        out_.push_back(kVersion);
        return;
    }
    out_.push_back(kTableVersion);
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
    varint((static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
}

void Writer::number(double d) {
    out_.push_back(Double);
    const std::uint64_t bits = bitsOf(d);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void Writer::string(std::string_view s) {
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
    if (!keys_) {
        varint(k.size() + 1);
    } else if (auto code = keys_->code(k)) {
        varint(std::uint64_t{*code} * 2 + 1);
        return;
    } else {
        varint((k.size() + 1) * 2);
    }
    out_.insert(out_.end(), k.begin(), k.end());
}

void Writer::end() {
    out_.push_back(End);
}

bool Writer::value(const Value& v) {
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
    if (write(v, write)) return true;
    out_.resize(mark);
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
        if (fingerprint != keys->fingerprint()) return std::nullopt;
        header = 4;
    } else if (version != kVersion) {
        return std::nullopt;
    } else {
        keys = nullptr;
    }
    Reader reader(data.substr(header), keys);
    auto value = reader.value(0);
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

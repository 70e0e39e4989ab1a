#include "foundation/Packed.h"

#include <bit>
#include <cstring>

namespace fnd::packed {

namespace {

constexpr std::uint8_t kMagic = 0xA7;
constexpr std::uint8_t kVersion = 1;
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
    explicit Reader(std::string_view data) : p_(data.data()), end_(data.data() + data.size()) {}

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
                    // A key's length is written plus one: zero ends the dictionary.
                    auto length = varint();
                    if (!length) return std::nullopt;
                    if (*length == 0) return Value(std::move(entries));
                    auto key = chunk(*length - 1);
                    if (!key) return std::nullopt;
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    entries.set(std::string(*key), std::move(*item));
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
};

}  // namespace

Writer::Writer() {
    out_.reserve(256);
    out_.push_back(kMagic);
    out_.push_back(kVersion);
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
    varint(k.size() + 1);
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

std::optional<Value> unpack(std::string_view data) {
    if (data.size() < 2 || static_cast<std::uint8_t>(data[0]) != kMagic ||
        static_cast<std::uint8_t>(data[1]) != kVersion)
        return std::nullopt;
    Reader reader(data.substr(2));
    auto value = reader.value(0);
    if (!value || !reader.atEnd()) return std::nullopt;
    return value;
}

std::optional<Value> unpack(const Bytes& data) {
    return unpack(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<Bytes> pack(const Value& root) {
    Writer writer;
    if (!writer.value(root)) return std::nullopt;
    return std::move(writer).finish();
}

}  // namespace fnd::packed

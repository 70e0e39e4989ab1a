/*
 * Implements a dynamically typed value and the dictionary that goes with it. A value holds one
 * alternative of a variant: the as... accessors answer by the stored type, while stringValue,
 * integerValue and their kin convert and fall back to empty, zero or false. Lookups that miss
 * return a shared absent value instead of failing, so reads can be chained. Arrays and
 * dictionaries sit behind shared pointers that copies of a value share, and the mutable...
 * accessors clone them before a change when they are shared.
 */
#include "foundation/Value.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/Strings.h"

namespace fnd {
namespace {

// Handed out by reference for failed lookups. It is never destroyed, so such references stay valid
// during static tear-down as well.
const Value& absentValue() {
    static const Value* absent = new Value();
    return *absent;
}

const Array& emptyArray() {
    static const Array* empty = new Array();
    return *empty;
}

const Dictionary& emptyDictionary() {
    static const Dictionary* empty = new Dictionary();
    return *empty;
}

std::int64_t saturatingInteger(double d) {
    if (std::isnan(d)) return 0;
    // As a double this literal rounds up to 2^63, the first value too large for the type, so >= is
    // needed. Casting an out-of-range double would be undefined behaviour; in range, the cast
    // drops the fraction (-2.9 gives -2).
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Escapes quotes, backslashes and newlines alone; other bytes pass unchanged, so the result is for
// reading and is not a JSON encoder.
void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

Value Value::null() {
    Value v;
    v.storage_ = NullTag{};
    return v;
}

Value::Value(bool b) : storage_(b) {}
Value::Value(int i) : storage_(static_cast<std::int64_t>(i)) {}
Value::Value(long i) : storage_(static_cast<std::int64_t>(i)) {}
Value::Value(long long i) : storage_(static_cast<std::int64_t>(i)) {}
Value::Value(unsigned i) : storage_(static_cast<std::int64_t>(i)) {}
// The upper half of the unsigned 64-bit range does not fit std::int64_t, hence clampUnsigned
// rather than a plain cast.
Value::Value(unsigned long i) : storage_(clampUnsigned(i)) {}
Value::Value(unsigned long long i) : storage_(clampUnsigned(i)) {}
Value::Value(double d) : storage_(d) {}
// A null pointer gives an absent value. Without this overload a string literal would pick the bool
// constructor, as pointers convert to bool before any class conversion is tried.
Value::Value(const char* s) {
    if (s) storage_ = std::string(s);
}
Value::Value(std::string s) : storage_(std::move(s)) {}
Value::Value(std::string_view s) : storage_(std::string(s)) {}
Value::Value(Bytes b) : storage_(std::move(b)) {}
Value::Value(Date d) : storage_(d) {}
Value::Value(Array a) : storage_(std::make_shared<Array>(std::move(a))) {}
Value::Value(Dictionary d) : storage_(std::make_shared<Dictionary>(std::move(d))) {}
// A null pointer gives an absent value, so a stored object pointer is never null and description()
// can use it unchecked.
Value::Value(std::shared_ptr<Object> o) {
    if (o) storage_ = std::move(o);
}

Value Value::array(std::initializer_list<Value> items) {
    return Value(Array(items));
}

Value Value::dictionary(std::initializer_list<std::pair<std::string, Value>> items) {
    Dictionary d;
    for (const auto& [key, value] : items) d.set(key, value);
    return Value(std::move(d));
}

Value::Type Value::type() const {
    // Relies on Type listing its enumerators in the same order as the variant's alternatives;
    // change both together.
    return static_cast<Type>(storage_.index());
}

std::optional<bool> Value::asBool() const {
    if (auto b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::asInteger() const {
    if (auto i = std::get_if<std::int64_t>(&storage_)) return *i;
    return std::nullopt;
}

// Accepts a stored integer too, whereas asInteger refuses a double, as that could lose the
// fraction.
std::optional<double> Value::asDouble() const {
    if (auto d = std::get_if<double>(&storage_)) return *d;
    if (auto i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
    return std::nullopt;
}

const std::string* Value::asString() const {
    return std::get_if<std::string>(&storage_);
}
const Bytes* Value::asBytes() const {
    return std::get_if<Bytes>(&storage_);
}

std::optional<Date> Value::asDate() const {
    if (auto d = std::get_if<Date>(&storage_)) return *d;
    return std::nullopt;
}

const Array* Value::asArray() const {
    if (auto a = std::get_if<ArrayPtr>(&storage_)) return a->get();
    return nullptr;
}

const Dictionary* Value::asDictionary() const {
    if (auto d = std::get_if<DictionaryPtr>(&storage_)) return d->get();
    return nullptr;
}

std::shared_ptr<Object> Value::asObject() const {
    if (auto o = std::get_if<std::shared_ptr<Object>>(&storage_)) return *o;
    return nullptr;
}

std::string Value::stringValue() const {
    switch (type()) {
        case Type::String:
            return *asString();
        case Type::Bool:
            return *asBool() ? "1" : "0";
        case Type::Integer:
            return std::to_string(*asInteger());
        case Type::Double:
            return numberString(std::get<double>(storage_));
        default:
            return {};
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
        case Type::String:
            // The fnd:: prefix is needed: inside the class the bare name finds the member, which
            // takes no argument.
            return fnd::integerValue(*asString());
        case Type::Bool:
            return *asBool() ? 1 : 0;
        case Type::Integer:
            return *asInteger();
        case Type::Double:
            return saturatingInteger(std::get<double>(storage_));
        default:
            return 0;
    }
}

// Clamps instead of wrapping: 3000000000 gives 2147483647.
int Value::intValue() const {
    std::int64_t v = integerValue();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::String:
            return fnd::doubleValue(*asString());
        case Type::Bool:
            return *asBool() ? 1.0 : 0.0;
        case Type::Integer:
            return static_cast<double>(*asInteger());
        case Type::Double:
            return std::get<double>(storage_);
        default:
            return 0;
    }
}

bool Value::boolValue() const {
    switch (type()) {
        case Type::String:
            return fnd::boolValue(*asString());
        case Type::Bool:
            return *asBool();
        case Type::Integer:
            return *asInteger() != 0;
        case Type::Double:
            return std::get<double>(storage_) != 0;
        default:
            return false;
    }
}

// A wrong type or a missing key gives the absent value, so v["a"]["b"] needs no checks in between.
// The reference points into the dictionary and lasts no longer than its entry.
const Value& Value::operator[](std::string_view key) const {
    if (auto d = asDictionary()) return d->get(key);
    return absentValue();
}

const Value& Value::operator[](std::size_t index) const {
    if (auto a = asArray(); a && index < a->size()) return (*a)[index];
    return absentValue();
}

const Array& Value::arrayItems() const {
    if (auto a = asArray()) return *a;
    return emptyArray();
}

const Dictionary& Value::dictionaryItems() const {
    if (auto d = asDictionary()) return *d;
    return emptyDictionary();
}

// Anything that is not an array is replaced by a new empty one, and the old content is lost. After
// b = a both hold one array with a use count of 2, so b.mutableArray() clones it first and a keeps
// its items. The clone covers one level; nested containers stay shared until they are changed in
// turn. Do not keep the reference across a copy of this value, since writes through it would then
// reach both.
Array& Value::mutableArray() {
    auto* p = std::get_if<ArrayPtr>(&storage_);
    if (!p) {
        storage_ = std::make_shared<Array>();
        p = std::get_if<ArrayPtr>(&storage_);
    } else if (p->use_count() > 1) {
        *p = std::make_shared<Array>(**p);  // copy on write
    }
    return **p;
}

Dictionary& Value::mutableDictionary() {
    auto* p = std::get_if<DictionaryPtr>(&storage_);
    if (!p) {
        storage_ = std::make_shared<Dictionary>();
        p = std::get_if<DictionaryPtr>(&storage_);
    } else if (p->use_count() > 1) {
        *p = std::make_shared<Dictionary>(**p);
    }
    return **p;
}

std::size_t Value::count() const {
    switch (type()) {
        case Type::String:
            // Bytes of UTF-8, not characters: "é" counts 2.
            return asString()->size();
        case Type::Bytes:
            return asBytes()->size();
        case Type::Array:
            return asArray()->size();
        case Type::Dictionary:
            return asDictionary()->size();
        default:
            return 0;
    }
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        // Integers compare exactly; a double against anything compares as doubles.
        if (!isDouble() && !other.isDouble()) return integerValue() == other.integerValue();
        // An integer above 2^53 may be rounded here, so 9007199254740993 equals the double
        // 9007199254740992.0.
        return doubleValue() == other.doubleValue();
    }
    // Absent and null are different types and hence unequal.
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Absent:
        case Type::Null:
            return true;
        case Type::String:
            return *asString() == *other.asString();
        case Type::Bytes:
            return *asBytes() == *other.asBytes();
        case Type::Date:
            return *asDate() == *other.asDate();
        case Type::Array: {
            auto a = asArray();
            auto b = other.asArray();
            // Copies that still share one array are equal without walking the items.
            return a == b || *a == *b;
        }
        case Type::Dictionary: {
            auto a = asDictionary();
            auto b = other.asDictionary();
            return a == b || *a == *b;
        }
        case Type::Object:
            // Objects compare by identity, not by content.
            return asObject() == other.asObject();
        default:
            return false;
    }
}

std::string Value::description() const {
    std::string out;
    switch (type()) {
        case Type::Absent:
            return "(absent)";
        case Type::Null:
            return "<null>";
        case Type::Bool:
            return *asBool() ? "true" : "false";
        case Type::Integer:
        case Type::Double:
            return stringValue();
        case Type::String:
            appendQuoted(out, *asString());
            return out;
        case Type::Bytes: {
            out = "<";
            const Bytes& bytes = *asBytes();
            char hex[3];
            // Shows at most 64 bytes: 100 bytes give 128 hex digits followed by "... 100 bytes".
            for (std::size_t i = 0; i < bytes.size() && i < 64; ++i) {
                std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
                out += hex;
            }
            if (bytes.size() > 64) out += "... " + std::to_string(bytes.size()) + " bytes";
            return out + ">";
        }
        case Type::Date:
            return formatISO8601(*asDate());
        case Type::Array: {
            out = "[";
            bool first = true;
            for (const auto& item : *asArray()) {
                if (!first) out += ", ";
                first = false;
                out += item.description();
            }
            return out + "]";
        }
        case Type::Dictionary: {
            out = "{";
            bool first = true;
            for (const auto& [key, value] : *asDictionary()) {
                if (!first) out += ", ";
                first = false;
                appendQuoted(out, key);
                out += ": " + value.description();
            }
            return out + "}";
        }
        case Type::Object:
            return "<" + asObject()->className() + ">";
    }
    return out;
}

Dictionary::Dictionary() = default;
Dictionary::Dictionary(const Dictionary&) = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

void Dictionary::clear() {
    entries_.clear();
}

void Dictionary::reserve(std::size_t count) {
    entries_.reserve(count);
}

Dictionary::Dictionary(std::initializer_list<Entry> items) {
    // Goes through set, so a repeated key keeps its first position and takes the last value.
    for (const auto& [key, value] : items) set(key, value);
}

// A linear scan in insertion order, so each lookup costs time in proportion to the number of
// entries.
const Value* Dictionary::find(std::string_view key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

Value* Dictionary::find(std::string_view key) {
    for (auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

const Value& Dictionary::get(std::string_view key) const {
    if (auto v = find(key)) return *v;
    return absentValue();
}

// Inserts an absent value for a missing key, unlike get, so reading through it makes the
// dictionary grow. A later insertion may move the entries and leave the reference dangling.
Value& Dictionary::operator[](std::string_view key) {
    if (auto v = find(key)) return *v;
    entries_.emplace_back(std::string(key), Value());
    return entries_.back().second;
}

void Dictionary::set(std::string key, Value value) {
    if (auto v = find(key)) {
        *v = std::move(value);
        return;
    }
    // The key is moved only here, after find has finished comparing it.
    entries_.emplace_back(std::move(key), std::move(value));
}

// Skips the search that set makes, which spares time when filling a large dictionary. The caller
// must know that the key is new: the assert vanishes under NDEBUG, and find would return just the
// first of two equal keys.
void Dictionary::append(std::string key, Value value) {
    assert(!find(key) && "Dictionary::append of a key already there");
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
}

// Ignores order: {"a": 1, "b": 2} equals {"b": 2, "a": 1}. With equal sizes and unique keys,
// finding each entry on the other side is enough, and no second pass is needed.
bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    for (const auto& [key, value] : entries_) {
        auto theirs = other.find(key);
        if (!theirs || !(*theirs == value)) return false;
    }
    return true;
}

bool isEmpty(const Value& v) {
    switch (v.type()) {
        case Value::Type::Absent:
        case Value::Type::Null:
            return true;
        case Value::Type::String:
        case Value::Type::Bytes:
        case Value::Type::Array:
        case Value::Type::Dictionary:
            return v.count() == 0;
        default:
            // Numbers, dates and objects count as content, so 0 and false are not empty.
            return false;
    }
}

}  // namespace fnd

#pragma once
// The dynamic value of dictionaries that come from XML mapping, JSON, user defaults and notification
// user info. A Value is absent, the null placeholder, a Boolean, an integer, a double, a string, bytes,
// a date, an array, a dictionary (string keys, insertion order kept) or an object.
//
//   fnd::Value v = fnd::Value::dictionary({{"guid", "abc"}, {"ttl", 15}});
//   if (!fnd::isEmpty(v["guid"])) use(v["guid"].stringValue());
//
// Arrays and dictionaries have value semantics (copied on write), so a Value can be passed around freely.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/Date.h"

namespace fnd {

class Value;
class Dictionary;
using Array = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;

// Base of reference objects that can travel inside a Value (a model, an error, an image).
class Object {
  public:
    virtual ~Object() = default;
    // The class name used by archives ("$class") and descriptions.
    virtual std::string className() const { return "Object"; }
};

class Value {
  public:
    enum class Type { Absent, Null, Bool, Integer, Double, String, Bytes, Date, Array, Dictionary, Object };

    Value() = default;  // absent
    static Value null();
    Value(bool b);
    // Out of line like every constructor that fills the variant: an inline one instantiates the
    // variant's machinery in every file that includes this header.
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned i);
    // Unsigned values beyond the signed range saturate.
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(Bytes b);
    Value(Date d);
    Value(Array a);
    Value(Dictionary d);
    Value(std::shared_ptr<Object> o);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<Object>(std::move(o))) {}

    static Value array(std::initializer_list<Value> items);
    static Value dictionary(std::initializer_list<std::pair<std::string, Value>> items);

    Type type() const;
    bool isAbsent() const { return type() == Type::Absent; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isBool() || isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Exact typed access: nothing when the value holds another type.
    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asDouble() const;  // an integer reads as a double too
    const std::string* asString() const;
    const Bytes* asBytes() const;
    std::optional<Date> asDate() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;
    std::shared_ptr<Object> asObject() const;
    template <class T>
    std::shared_ptr<T> object() const {
        return std::dynamic_pointer_cast<T>(asObject());
    }

    // The platform's readings: a number from text and back. A string reads its leading number (see
    // Strings.h); a number reads as itself; anything else reads as 0, false or "".
    std::string stringValue() const;
    std::int64_t integerValue() const;
    int intValue() const;  // saturates at the limits of int
    double doubleValue() const;
    bool boolValue() const;

    // Collections. Reading a missing key or index gives an absent value.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](std::size_t index) const;
    const Array& arrayItems() const;            // empty when not an array
    const Dictionary& dictionaryItems() const;  // empty when not a dictionary
    Array& mutableArray();                      // turns the value into an array when it is not one
    Dictionary& mutableDictionary();            // turns the value into a dictionary when it is not one
    // Count of an array or dictionary, length in bytes of a string or bytes, else 0.
    std::size_t count() const;

    // Numbers compare by value across integer, double and Boolean (as the platform's numbers do).
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A readable one-line description for logs and test failures.
    std::string description() const;

  private:
    static constexpr std::int64_t clampUnsigned(unsigned long long i) {
        return i > 0x7fffffffffffffffULL ? 0x7fffffffffffffffLL : static_cast<std::int64_t>(i);
    }
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    using ArrayPtr = std::shared_ptr<Array>;
    using DictionaryPtr = std::shared_ptr<Dictionary>;
    std::variant<std::monostate, NullTag, bool, std::int64_t, double, std::string, Bytes, Date, ArrayPtr,
                 DictionaryPtr, std::shared_ptr<Object>>
        storage_;
};

// String keys, insertion order kept; setting an existing key keeps its place.
class Dictionary {
  public:
    using Entry = std::pair<std::string, Value>;
    // Special members out of line, so that a header that copies or destroys a dictionary does not
    // instantiate the entries' vector and the value's variant.
    Dictionary();
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
    ~Dictionary();
    Dictionary(std::initializer_list<Entry> items);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    const Value& get(std::string_view key) const;  // absent when missing
    const Value& operator[](std::string_view key) const { return get(key); }
    Value& operator[](std::string_view key);  // inserts an absent value when missing
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    // Adds an entry whose key the caller knows is not there yet (keys from a list without repeats),
    // without looking for it first.
    void append(std::string key, Value value);
    bool remove(std::string_view key);
    std::vector<std::string> keys() const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();
    void reserve(std::size_t count);
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const Dictionary& other) const;  // same keys and values, in any order

  private:
    std::vector<Entry> entries_;
};

// The emptiness test used throughout the client: absent, null, length 0 or count 0.
bool isEmpty(const Value& v);

}  // namespace fnd

#pragma once
// A compact binary encoding of Value trees, for values kept as bytes where speed matters more than
// readability (the catalogue's media records, written for every item of every page imported). Unlike
// archives (Archive.h) it holds no objects: only null, Booleans, integers, doubles, strings, bytes,
// dates, arrays and dictionaries.
//
//   fnd::packed::Writer writer;
//   writer.beginArray();
//   writer.beginDictionary();
//   writer.key("url");
//   writer.string("https://i/a.jpg");
//   writer.end();  // the dictionary
//   writer.end();  // the array
//   fnd::Bytes data = std::move(writer).finish();
//   std::optional<fnd::Value> back = fnd::packed::unpack(data);  // [{"url": "https://i/a.jpg"}]
//
// Where both sides know the keys, a KeyTable writes each key it holds as its place in the table (one
// byte for the first 64) instead of its text:
//
//   static const fnd::packed::KeyTable keys{"url", "width", "height"};  // append only
//   fnd::packed::Writer writer(&keys);
//   ...
//   auto back = fnd::packed::unpack(data, &keys);
//
// Layout: a two-byte header (a table's data adds the table's two-byte fingerprint), then one value. A value
// is a tag byte and its payload: lengths and integers are LEB128 varints (integers zigzagged), doubles and
// dates eight bytes little-endian; arrays list their members up to an end tag, dictionaries their keys
// (length plus one, then the bytes) each followed by its value, up to a zero; with a table, a key is twice
// its place plus one, or its length plus one times two and then the bytes, and a string may be written as
// the length of the start it shares with the last whole string under the same key (in data order) and
// then the rest. Data that does not decode in full (damaged, truncated, trailing bytes, nested deeper
// than 64, written with another table or a table's data read without one) gives nothing: never a
// partial tree.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace fnd::packed {

// The first places of a table, whose strings may be written as sharing their start with the last one
// under the same key.
inline constexpr std::size_t kSharedCodes = 32;

// Keys written as numbers. Data holds the table's fingerprint, so a table changed in any way reads
// nothing written under the old one rather than misreading it.
class KeyTable {
  public:
    KeyTable(std::initializer_list<std::string_view> keys);
    KeyTable(const KeyTable&) = delete;  // its index points into its own strings
    KeyTable& operator=(const KeyTable&) = delete;
    // The key's place, or nullopt when the table does not hold it.
    std::optional<std::uint32_t> code(std::string_view key) const;
    // The key at a place; nullptr past the end.
    const std::string* key(std::uint64_t code) const;
    std::uint16_t fingerprint() const { return fingerprint_; }

  private:
    static std::size_t hash(std::string_view key);
    std::vector<std::string> keys_;
    std::vector<std::uint32_t> slots_;  // open addressing: place + 1, or 0 for none
    std::uint16_t fingerprint_ = 0;
};

// Builds one value. Calls must nest properly (every begin has its end, a dictionary's members are
// key/value pairs); a writer used otherwise produces data that unpack() refuses.
class Writer {
  public:
    // Keys the table holds are written as their places; it must outlive the writer.
    explicit Writer(const KeyTable* keys = nullptr);
    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void number(double d);
    void string(std::string_view s);
    void bytes(const Bytes& b);
    void date(const Date& d);
    void beginArray();
    void beginDictionary();
    void key(std::string_view k);
    // The key at `code` of the writer's table (KeyTable::code), for callers that looked it up once
    // for many records; the table must hold it.
    void keyCode(std::uint32_t code);
    const KeyTable* keyTable() const { return keys_; }
    void end();
    // Writes a whole tree; false (and nothing written) when it holds an absent value in an array or an
    // object.
    bool value(const Value& v);
    Bytes finish() &&;

  private:
    void varint(std::uint64_t v);
    static constexpr std::uint32_t kNoOffset = ~std::uint32_t{0};
    const KeyTable* keys_;
    std::uint64_t lastCode_ = ~std::uint64_t{0};  // the place of the last key written
    // Per place, where the last whole string written under it lies in out_ (offset, length).
    std::array<std::pair<std::uint32_t, std::uint32_t>, kSharedCodes> shared_;
    Bytes out_;
};

// The tree, or nothing when the data is not a whole packed value. Data written with a table needs the
// same table; data written without one reads with or without.
std::optional<Value> unpack(std::string_view data, const KeyTable* keys = nullptr);
std::optional<Value> unpack(const Bytes& data, const KeyTable* keys = nullptr);
// Nothing when the tree holds an object or an absent value below the top (see Writer::value).
std::optional<Bytes> pack(const Value& root, const KeyTable* keys = nullptr);

}  // namespace fnd::packed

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
// Layout: a two-byte header, then one value. A value is a tag byte and its payload: lengths and
// integers are LEB128 varints (integers zigzagged), doubles and dates eight bytes little-endian;
// arrays list their members up to an end tag, dictionaries their keys (length plus one, then the
// bytes) each followed by its value, up to a zero. Data that does not decode in full (damaged, truncated,
// trailing bytes, nested deeper than 64) gives nothing: never a partial tree.

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/Value.h"

namespace fnd::packed {

// Builds one value. Calls must nest properly (every begin has its end, a dictionary's members are
// key/value pairs); a writer used otherwise produces data that unpack() refuses.
class Writer {
  public:
    Writer();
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
    void end();
    // Writes a whole tree; false (and nothing written) when it holds an absent value in an array or an
    // object.
    bool value(const Value& v);
    Bytes finish() &&;

  private:
    void varint(std::uint64_t v);
    Bytes out_;
};

// The tree, or nothing when the data is not a whole packed value.
std::optional<Value> unpack(std::string_view data);
std::optional<Value> unpack(const Bytes& data);
// Nothing when the tree holds an object or an absent value below the top (see Writer::value).
std::optional<Bytes> pack(const Value& root);

}  // namespace fnd::packed

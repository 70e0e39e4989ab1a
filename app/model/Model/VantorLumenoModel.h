#pragma once
// The data model "VantorLumeno": entities Item and Channel, as code on the object store. Bump
// kVersion whenever an entity or attribute changes, or the encoding of stored data (version 2: the
// item's media attributes are packed, foundation/Packed.h; 3: their keys are numbers from a table):
// a store written under another version is dropped and rebuilt (it is a cache of the back end).

#include <memory>

namespace store {
class Model;
}

namespace VantorLumenoModel {

inline constexpr const char* kName = "VantorLumeno";
inline constexpr int kVersion = 3;

// A new, unfrozen model; fetches and inserts of "Item" and "Channel" return VLItem and VLChannel.
std::shared_ptr<store::Model> create();

}  // namespace VantorLumenoModel

#pragma once
// The data model of an object store: entities with typed attributes and relationships, declared in
// C++ with a version number. A store written under another version (or another schema) is dropped
// and created anew when it is opened: the store is a cache of the back end.
//
//   auto model = store::Model::create("Catalogue", 3);
//   model->addEntity("Channel")
//       .addAttribute("guid", store::AttributeType::String).indexed()
//       .addToMany("items", "Item", "channel");
//   model->addEntity("Item")
//       .setObjectClass<CatalogueItem>()          // fetches and inserts return CatalogueItem
//       .addAttribute("itemID", store::AttributeType::String).unique()
//       .addAttribute("indexInChannel", store::AttributeType::Integer32).required().defaultValue(0)
//       .addToOne("channel", "Channel", "items");
//
// A to-many relationship always has a to-one inverse (one channel, many items); its members and their
// order are kept on the member rows, so setting either side keeps the other in step. Names must be
// plain identifiers ([A-Za-z_][A-Za-z0-9_]*, not starting with "Z_"), as they become table and column
// names. The model is frozen when a stack opens it; entities must not change afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/Value.h"

namespace store {

class Object;
class Model;

enum class AttributeType { String, Integer32, Integer64, Double, Boolean, Date, Binary, Transformable };

enum class DeleteRule {
    Nullify,  // deleting the source detaches the destination(s)
    Cascade,  // deleting the source deletes the destination(s)
};

// Turns the value of a transformable attribute into bytes and back. The default archives the Value
// with fnd::archive (objects inside it must be registered there).
struct ValueTransformer {
    std::function<std::optional<fnd::Bytes>(const fnd::Value&)> encode;
    std::function<std::optional<fnd::Value>(const fnd::Bytes&)> decode;
    static std::shared_ptr<const ValueTransformer> archiving();
};

struct AttributeOptions {
    bool optional = true;
    fnd::Value defaultValue{};  // given to new objects; absent means nil
    bool indexed = false;
    bool unique = false;  // a unique index: a save that would store a second row with the value fails
    std::shared_ptr<const ValueTransformer> transformer{};  // transformable only; default: archiving()
};

class AttributeDescription {
  public:
    const std::string& name() const { return name_; }
    AttributeType type() const { return type_; }
    bool isOptional() const { return options_.optional; }
    const fnd::Value& defaultValue() const { return options_.defaultValue; }
    bool isIndexed() const { return options_.indexed || options_.unique; }
    bool isUnique() const { return options_.unique; }
    const ValueTransformer& transformer() const { return *options_.transformer; }
    int index() const { return index_; }  // position among the entity's attributes

    // The value in the attribute's own form (string, 64-bit integer, double, Boolean, Date, Bytes, any
    // Value for transformables), or absent for nil and for values that cannot be read as the type.
    fnd::Value coerce(const fnd::Value& value) const;
    // The same, taking over a value already in that form instead of copying it.
    fnd::Value coerce(fnd::Value&& value) const;
    // Whether the value is in the attribute's own form already (coerce would give it back as it is).
    bool holdsAsIs(const fnd::Value& value) const;

  private:
    friend class EntityDescription;
    std::string name_;
    AttributeType type_ = AttributeType::String;
    AttributeOptions options_;
    int index_ = 0;
};

class EntityDescription;

class RelationshipDescription {
  public:
    const std::string& name() const { return name_; }
    bool isToMany() const { return toMany_; }
    bool isOrdered() const { return ordered_; }
    DeleteRule deleteRule() const { return deleteRule_; }
    const std::string& destinationName() const { return destinationName_; }
    const std::string& inverseName() const { return inverseName_; }
    // Resolved when the model is frozen.
    const EntityDescription& destination() const { return *destination_; }
    const RelationshipDescription& inverse() const { return *inverse_; }
    int index() const { return index_; }  // position among the entity's relationships

  private:
    friend class EntityDescription;
    friend class Model;
    std::string name_;
    std::string destinationName_;
    std::string inverseName_;
    bool toMany_ = false;
    bool ordered_ = false;
    DeleteRule deleteRule_ = DeleteRule::Nullify;
    int index_ = 0;
    const EntityDescription* destination_ = nullptr;
    const RelationshipDescription* inverse_ = nullptr;
};

class EntityDescription {
  public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    const std::string& name() const { return name_; }
    int index() const { return index_; }  // position in the model

    EntityDescription& addAttribute(std::string name, AttributeType type, AttributeOptions options = {});
    // Modifiers of the attribute added last: .addAttribute("itemID", AttributeType::String).unique()
    EntityDescription& required();
    EntityDescription& defaultValue(fnd::Value value);
    EntityDescription& indexed();
    EntityDescription& unique();
    EntityDescription& transformer(std::shared_ptr<const ValueTransformer> transformer);
    EntityDescription& addToOne(std::string name, std::string destination, std::string inverse,
                                DeleteRule rule = DeleteRule::Nullify);
    EntityDescription& addToMany(std::string name, std::string destination, std::string inverse,
                                 DeleteRule rule = DeleteRule::Nullify, bool ordered = true);
    // Objects of this entity are made by the factory (default: plain store::Object).
    EntityDescription& setFactory(Factory factory);
    template <class T>
    EntityDescription& setObjectClass() {
        return setFactory([] { return std::make_shared<T>(); });
    }

    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    const AttributeDescription* attribute(std::string_view name) const;
    const RelationshipDescription* relationship(std::string_view name) const;
    std::shared_ptr<Object> makeObject() const;

  private:
    friend class Model;
    // Names to positions, looked up for every value an import sets by name: open addressing in a
    // power-of-two table, with a hash cheap for short names.
    class NameIndex {
      public:
        void add(std::string_view name, int position);
        int find(std::string_view name) const;  // -1 when missing

      private:
        struct Slot {
            std::uint32_t hash = 0;
            int position = -1;
            std::string name;
        };
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
    };
    std::string name_;
    int index_ = 0;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    NameIndex attributeIndex_;
    NameIndex relationshipIndex_;
    Factory factory_;
    bool frozen_ = false;
};

class Model {
  public:
    static std::shared_ptr<Model> create(std::string name, int version);

    const std::string& name() const { return name_; }
    int version() const { return version_; }

    EntityDescription& addEntity(std::string name);
    const EntityDescription* entity(std::string_view name) const;
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return entities_; }

    // Whether a stack has checked and frozen the model (it does so when it opens a store).
    bool isFinalized() const { return finalized_; }
    // A digest of the schema the model needs, kept in the store beside the version.
    std::string schemaFingerprint() const;

  private:
    friend class Stack;

    Model(std::string name, int version);
    // Checks names, resolves relationships and their inverses, and freezes the model; safe to call
    // again.
    fnd::Result<void> finalize();
    std::string name_;
    int version_;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
    bool finalized_ = false;
};

}  // namespace store

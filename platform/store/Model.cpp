/*
 * Builds an object store's schema in memory, checks it and turns values into the types it
 * declares. Entities collect attributes and relationships through chained calls, each name also
 * going into a hash index that maps it to a position in a vector. Relationships hold plain names
 * until Model::finalize() has checked the model, resolved destinations and inverses to pointers
 * and frozen the entities. Some of those pointers lead into the entities' vectors, so resolving
 * waits until the declarations are done. Conversion is shared: defaults are coerced while
 * declaring, and objects use the same coerce() for values they are given.
 */
#include "store/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/Archive.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "store/Object.h"
#include "store/StoreError.h"

namespace store {

fnd::ErrorPtr makeError(int code, std::string description) {
    return fnd::Error::make(kStoreErrorDomain, code, std::move(description));
}

fnd::ErrorPtr invalidatedError() {
    return makeError(StoreError::Invalidated, kInvalidatedDescription);
}

// The static local is built on the first call, once even when threads race for it, and is shared
// by the transformable attributes that name no transformer of their own. Its functions capture
// nothing, so one instance can serve them all.
std::shared_ptr<const ValueTransformer> ValueTransformer::archiving() {
    static const auto transformer = std::make_shared<const ValueTransformer>(ValueTransformer{
        [](const fnd::Value& value) { return fnd::archive::archivedData(value); },
        [](const fnd::Bytes& data) { return fnd::archive::unarchive(data); },
    });
    return transformer;
}

namespace {

// Accepts 1 to 120 ASCII characters: letters, underscores, and digits after the first place. So
// "item2" and "_x" pass, while "2item" and "Z_item" do not. The explicit ranges keep the answer
// independent of the locale.
bool isIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 120) return false;
    if (name.substr(0, 2) == "Z_") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Serves both integer types; Integer32 narrows the result afterwards. Booleans give 1 or 0, dates
// their seconds since 1970. Nullopt means there is no number to take, and coerce() turns it into
// an absent value rather than 0.
std::optional<std::int64_t> integerFrom(const fnd::Value& value) {
    if (auto b = value.asBool()) return *b ? 1 : 0;
    if (auto i = value.asInteger()) return *i;
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // A finite number beyond the range is held to it, as the text reading below is.
    if (auto d = value.asDouble()) {
        // NaN and the infinities have no integer to stand for them, so they are refused before
        // clamping. A finite 1e30 passes this test and comes out as the highest int64.
        if (!std::isfinite(*d)) return std::nullopt;
        return fnd::clampedInteger<std::int64_t>(*d, lowest, highest);
    }
    if (value.isString()) return value.integerValue();
    if (auto date = value.asDate())
        return fnd::clampedInteger<std::int64_t>(date->timeIntervalSince1970(), lowest, highest);
    return std::nullopt;
}

}  // namespace

// Object::assign() stores a value unconverted when this returns true, so a case that agrees too
// readily would put a value of the wrong type or range into the object.
bool AttributeDescription::holdsAsIs(const fnd::Value& value) const {
    switch (type_) {
        case AttributeType::String:
            return value.isString();
        // The type test alone is not enough, as both integer types are held in 64 bits: 2147483648
        // is an integer, but one above the highest int32, so it goes on to coerce(), which refuses
        // it.
        case AttributeType::Integer32: {
            if (!value.isInteger()) return false;
            std::int64_t i = value.integerValue();
            return i >= std::numeric_limits<std::int32_t>::min() &&
                   i <= std::numeric_limits<std::int32_t>::max();
        }
        case AttributeType::Integer64:
            return value.isInteger();
        case AttributeType::Double:
            return value.isDouble();
        case AttributeType::Boolean:
            return value.isBool();
        case AttributeType::Date:
            return value.isDate();
        case AttributeType::Binary:
            return value.isBytes();
        case AttributeType::Transformable:
            return !value.isAbsent() && !value.isNull();
    }
    return false;
}

fnd::Value AttributeDescription::coerce(fnd::Value&& value) const {
    if (holdsAsIs(value)) return std::move(value);
    return coerce(static_cast<const fnd::Value&>(value));
}

// An absent result has two meanings: the input was absent or null, or it could not be read as the
// type. A caller that cares, such as Object::assign(), has to look at the input again to tell them
// apart.
fnd::Value AttributeDescription::coerce(const fnd::Value& value) const {
    if (value.isAbsent() || value.isNull()) return {};
    switch (type_) {
        case AttributeType::String:
            if (value.isString()) return value;
            if (value.isNumber()) return fnd::Value(value.stringValue());
            return {};
        case AttributeType::Integer32: {
            // A number that does not fit the attribute is none: its low 32 bits would be a made-up value
            // (a bookmark of 2^32 + 100 s read as 100 s).
            auto i = integerFrom(value);
            auto fitting = i ? fnd::checkedInteger<std::int32_t>(*i) : std::nullopt;
            if (!fitting) return {};
            // Widened again after the check, since integers are held in 64 bits whatever the
            // attribute's type. An input of 3000000000 does not get this far; 100 comes out as a
            // 64-bit 100.
            return fnd::Value(static_cast<std::int64_t>(*fitting));
        }
        case AttributeType::Integer64: {
            auto i = integerFrom(value);
            if (!i) return {};
            return fnd::Value(*i);
        }
        case AttributeType::Double:
            if (auto d = value.asDouble()) return fnd::Value(*d);
            if (auto b = value.asBool()) return fnd::Value(*b ? 1.0 : 0.0);
            if (value.isString()) return fnd::Value(value.doubleValue());
            if (auto date = value.asDate()) return fnd::Value(date->timeIntervalSince1970());
            return {};
        case AttributeType::Boolean:
            if (auto b = value.asBool()) return fnd::Value(*b);
            if (value.isNumber() || value.isString()) return fnd::Value(value.boolValue());
            return {};
        case AttributeType::Date:
            if (value.isDate()) return value;
            if (auto d = value.asDouble()) return fnd::Value(fnd::Date(*d));
            return {};
        case AttributeType::Binary:
            if (value.isBytes()) return value;
            // The characters are copied byte for byte, with no decoding: "abc" gives the three
            // bytes 0x61, 0x62 and 0x63.
            if (auto* s = value.asString()) return fnd::Value(fnd::Bytes(s->begin(), s->end()));
            return {};
        case AttributeType::Transformable:
            return value;
    }
    return {};
}

// A repeated name still lands in attributes_, while the index goes on leading to the first one;
// finalize() then rejects the model. Adding may move the stored attributes, so a pointer got from
// attribute() can be relied on only once no more are added.
EntityDescription& EntityDescription::addAttribute(std::string name, AttributeType type,
                                                   AttributeOptions options) {
    if (frozen_) {
        VLOG_ERROR("entity ", name_, " is frozen; attribute ", name, " ignored");
        return *this;
    }
    AttributeDescription a;
    a.name_ = std::move(name);
    a.type_ = type;
    a.options_ = std::move(options);
    if (type == AttributeType::Transformable && !a.options_.transformer) {
        a.options_.transformer = ValueTransformer::archiving();
    }
    a.index_ = static_cast<int>(attributes_.size());
    // Coerced after the type is set, because coerce() switches on it. A default that cannot be
    // read as the type becomes absent, without a log entry.
    a.options_.defaultValue = a.coerce(a.options_.defaultValue);
    attributeIndex_.add(a.name_, a.index_);
    attributes_.push_back(std::move(a));
    return *this;
}

namespace {
// The target of the chained modifiers is the attribute added last, even when a relationship was
// added in between: addAttribute("a", ...).addToOne(...).required() makes "a" required. On null
// the modifiers change nothing.
AttributeDescription* lastAttribute(std::vector<AttributeDescription>& attributes, bool frozen) {
    if (attributes.empty() || frozen) {
        VLOG_ERROR("no attribute to modify");
        return nullptr;
    }
    return &attributes.back();
}
}  // namespace

EntityDescription& EntityDescription::required() {
    if (auto* a = lastAttribute(attributes_, frozen_)) a->options_.optional = false;
    return *this;
}

EntityDescription& EntityDescription::defaultValue(fnd::Value value) {
    if (auto* a = lastAttribute(attributes_, frozen_)) a->options_.defaultValue = a->coerce(value);
    return *this;
}

EntityDescription& EntityDescription::indexed() {
    if (auto* a = lastAttribute(attributes_, frozen_)) a->options_.indexed = true;
    return *this;
}

EntityDescription& EntityDescription::unique() {
    if (auto* a = lastAttribute(attributes_, frozen_)) a->options_.unique = true;
    return *this;
}

EntityDescription& EntityDescription::transformer(std::shared_ptr<const ValueTransformer> transformer) {
    if (auto* a = lastAttribute(attributes_, frozen_); a && transformer)
        a->options_.transformer = std::move(transformer);
    return *this;
}

// Destination and inverse stay names here, so two entities can refer to each other whichever is
// declared first. The pointers behind destination() and inverse() are null until finalize() sets
// them, so neither may be called before that.
EntityDescription& EntityDescription::addToOne(std::string name, std::string destination, std::string inverse,
                                               DeleteRule rule) {
    if (frozen_) return *this;
    RelationshipDescription r;
    r.name_ = std::move(name);
    r.destinationName_ = std::move(destination);
    r.inverseName_ = std::move(inverse);
    r.deleteRule_ = rule;
    r.index_ = static_cast<int>(relationships_.size());
    relationshipIndex_.add(r.name_, r.index_);
    relationships_.push_back(std::move(r));
    return *this;
}

EntityDescription& EntityDescription::addToMany(std::string name, std::string destination,
                                                std::string inverse, DeleteRule rule, bool ordered) {
    // Tested here as well as in addToOne(): on a frozen entity that call adds nothing, and back()
    // would then alter an earlier relationship or be called on an empty vector.
    if (frozen_) return *this;
    addToOne(std::move(name), std::move(destination), std::move(inverse), rule);
    relationships_.back().toMany_ = true;
    relationships_.back().ordered_ = ordered;
    return *this;
}

EntityDescription& EntityDescription::setFactory(Factory factory) {
    factory_ = std::move(factory);
    return *this;
}

namespace {
// FNV-1a: a few instructions a byte, plenty for a table of some dozen identifiers.
std::uint32_t nameHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    // Without the cast, bytes above 127 would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}
}  // namespace

void EntityDescription::NameIndex::add(std::string_view name, int position) {
    if (find(name) >= 0) return;  // the first declaration keeps the name; finalize() refuses the model
    // At most half full, so that every probe ends at a free slot soon.
    if (2 * (count_ + 1) > slots_.size()) {
        // The capacity stays a power of two, as the mask needs: 0 slots become 16, and the ninth
        // name, where 2 * 9 exceeds 16, makes them 32. Old entries are placed afresh because the
        // mask has changed, and count_ restarts at 0 because add() counts them again.
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
        count_ = 0;
        for (auto& slot : old) {
            if (slot.position >= 0) add(slot.name, slot.position);
        }
    }
    std::uint32_t h = nameHash(name);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].position >= 0) i = (i + 1) & mask;
    slots_[i] = Slot{h, position, std::string(name)};
    ++count_;
}

int EntityDescription::NameIndex::find(std::string_view name) const {
    // With no slots the mask would wrap round to all ones and the first access would be out of
    // range.
    if (slots_.empty()) return -1;
    std::uint32_t h = nameHash(name);
    std::size_t mask = slots_.size() - 1;
    // Follows the same linear probe as add(): no free slot lies between a name's home slot and the
    // place it was put, so the first free slot proves it missing. This holds because entries are
    // never removed singly. Comparing hashes first spares most string comparisons.
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position < 0) return -1;
        if (slot.hash == h && slot.name == name) return slot.position;
    }
}

const AttributeDescription* EntityDescription::attribute(std::string_view name) const {
    int i = attributeIndex_.find(name);
    return i < 0 ? nullptr : &attributes_[static_cast<std::size_t>(i)];
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const {
    int i = relationshipIndex_.find(name);
    return i < 0 ? nullptr : &relationships_[static_cast<std::size_t>(i)];
}

// A factory that returns null is logged and treated as if none were set, so callers get an object
// either way.
std::shared_ptr<Object> EntityDescription::makeObject() const {
    if (factory_) {
        if (auto object = factory_()) return object;
        VLOG_ERROR("factory of entity ", name_, " made no object; using a plain one");
    }
    return std::make_shared<Object>();
}

Model::Model(std::string name, int version) : name_(std::move(name)), version_(version) {}

std::shared_ptr<Model> Model::create(std::string name, int version) {
    return std::shared_ptr<Model>(new Model(std::move(name), version));
}

// Entities are held by unique_ptr, so the returned reference and the destination pointers set by
// finalize() stay good while the vector grows.
EntityDescription& Model::addEntity(std::string name) {
    auto entity = std::make_unique<EntityDescription>();
    entity->name_ = std::move(name);
    entity->index_ = static_cast<int>(entities_.size());
    entities_.push_back(std::move(entity));
    return *entities_.back();
}

const EntityDescription* Model::entity(std::string_view name) const {
    for (const auto& e : entities_) {
        if (e->name_ == name) return e.get();
    }
    return nullptr;
}

// Works in two passes: names are checked across the model first, because resolving relationships
// by name relies on entity names being unique. A failure returns before anything is frozen, so
// declarations can still be added and the call repeated; the second pass then sets the pointers
// anew.
fnd::Result<void> Model::finalize() {
    if (finalized_) return fnd::success();
    auto fail = [](std::string text) -> fnd::Result<void> {
        return makeError(StoreError::InvalidModel, std::move(text));
    };
    if (entities_.empty()) return fail("the model has no entities");
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        auto& e = *entities_[i];
        if (!isIdentifier(e.name_)) return fail("invalid entity name \"" + e.name_ + "\"");
        for (std::size_t j = 0; j < i; ++j) {
            if (entities_[j]->name_ == e.name_) return fail("entity \"" + e.name_ + "\" declared twice");
        }
        // One table for attributes and relationships together, so the two cannot share a name
        // within an entity. Object::value() tries a key as an attribute first and would otherwise
        // hide the relationship.
        std::unordered_map<std::string, int> seen;
        for (const auto& a : e.attributes_) {
            if (!isIdentifier(a.name())) return fail("invalid attribute name \"" + a.name() + "\"");
            if (!seen.emplace(a.name(), 0).second)
                return fail("\"" + a.name() + "\" declared twice in " + e.name_);
        }
        for (const auto& r : e.relationships_) {
            if (!isIdentifier(r.name_)) return fail("invalid relationship name \"" + r.name_ + "\"");
            if (!seen.emplace(r.name_, 0).second)
                return fail("\"" + r.name_ + "\" declared twice in " + e.name_);
        }
    }
    for (auto& e : entities_) {
        for (auto& r : e->relationships_) {
            const EntityDescription* destination = entity(r.destinationName_);
            if (!destination)
                return fail(e->name_ + "." + r.name_ + ": unknown entity " + r.destinationName_);
            const RelationshipDescription* inverse = destination->relationship(r.inverseName_);
            if (!inverse) return fail(e->name_ + "." + r.name_ + ": unknown inverse " + r.inverseName_);
            // Entity and name must both match: if Channel.items names Item.channel, then
            // Item.channel has to name Channel and "items".
            if (inverse->destinationName_ != e->name_ || inverse->inverseName_ != r.name_) {
                return fail(e->name_ + "." + r.name_ + ": inverse " + r.inverseName_ +
                            " does not point back");
            }
            // These two tests leave pairs with exactly one to-many side, whose link can be kept as
            // a key on the to-one side. A relationship that names itself as its inverse fails one
            // of them too, as both sides are then alike.
            if (r.toMany_ && inverse->toMany_) {
                return fail(e->name_ + "." + r.name_ + ": many-to-many relationships are not supported");
            }
            if (!r.toMany_ && !inverse->toMany_) {
                return fail(e->name_ + "." + r.name_ + ": one-to-one relationships are not supported");
            }
            r.destination_ = destination;
            r.inverse_ = inverse;
        }
    }
    // Freezing comes last, once the pointers are set. From here the add calls leave the vectors
    // alone, which keeps pointers into them good.
    for (auto& e : entities_) e->frozen_ = true;
    finalized_ = true;
    return fnd::success();
}

// A Channel with an indexed string guid and a to-many items reads
// "E:Channel;A:guid:0:i;R:items:Item:channel:m;". A unique attribute gets "iu", since isIndexed()
// covers it. Declaration order and the numeric values of AttributeType take part, so reordering
// either changes the digest; optionality, defaults, ordering and delete rules do not.
std::string Model::schemaFingerprint() const {
    // FNV-1a over a canonical description; it only has to change when the schema does.
    std::string text;
    for (const auto& e : entities_) {
        text += "E:" + e->name() + ";";
        for (const auto& a : e->attributes()) {
            text += "A:" + a.name() + ":" + std::to_string(static_cast<int>(a.type())) + ":" +
                    (a.isIndexed() ? "i" : "") + (a.isUnique() ? "u" : "") + ";";
        }
        for (const auto& r : e->relationships()) {
            text += "R:" + r.name() + ":" + r.destinationName() + ":" + r.inverseName() + ":" +
                    (r.isToMany() ? "m" : "1") + ";";
        }
    }
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char buffer[17];
    // Sixteen zero-padded hex digits and the terminator fill the 17 bytes exactly.
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

}  // namespace store

#pragma once
// Base of the small value models read from replies (media records, error documents): the values live
// in a dictionary keyed by property name, so equality, hashing, copying and archiving all work by the
// model's properties.
//
//   auto rating = VLMediaRating::modelWithDictionary(fnd::Value::dictionary({{"scheme", "urn:v"}}));
//   rating->scheme();                 // "urn:v"
//   rating->dictionaryValue();        // {"scheme": "urn:v"}
//
// A subclass lists its property names once (propertyKeys()) and builds itself with
// modelWithDictionary(): a dictionary key equal to a property name fills that property, other keys
// are ignored. Every property may be nil (absent).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

class VLModel : public fnd::Object {
  public:
    ~VLModel() override = default;

    // The properties that hold a value, by name.
    const fnd::Dictionary& dictionaryValue() const { return values_; }
    // Absent for nil and for names that are not properties of the model.
    const fnd::Value& valueForKey(std::string_view key) const { return values_.get(key); }
    // Stores the value when `key` names a property; an absent or null value makes it nil.
    void setValueForKey(std::string_view key, fnd::Value value);

    bool isEqual(const VLModel& other) const;
    std::size_t hash() const;

    // The model's property names, in the order of its table.
    virtual const std::vector<std::string>& propertyKeys() const = 0;

  protected:
    VLModel() = default;
    VLModel(const VLModel&) = default;
    // Copies the entries whose key is one of `keys`; absent and null values are left out.
    void fill(const fnd::Value& dictionary, const std::vector<std::string>& keys);

    // Typed readings for subclasses: "" for nil; a number from its text; nothing for nil.
    std::string string(std::string_view key) const { return valueForKey(key).stringValue(); }
    std::optional<double> number(std::string_view key) const;

  private:
    fnd::Dictionary values_;
};

// For the subclasses: `VLModelCRTP<VLMediaRating>` adds modelWithDictionary() and copy().
template <class T>
class VLModelCRTP : public VLModel {
  public:
    static std::shared_ptr<T> modelWithDictionary(const fnd::Value& dictionary) {
        auto model = std::make_shared<T>();
        model->fill(dictionary, T::modelPropertyKeys());
        return model;
    }
    std::shared_ptr<T> copy() const { return std::make_shared<T>(static_cast<const T&>(*this)); }
    const std::vector<std::string>& propertyKeys() const override { return T::modelPropertyKeys(); }
};

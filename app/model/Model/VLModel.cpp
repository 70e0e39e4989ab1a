/*
 * Stores a model's values in one dictionary that reading, equality and hashing share. Nil is held
 * as a missing entry, never as a stored null, so a cleared property equals one that was never set.
 */
#include "Model/VLModel.h"

#include <algorithm>
#include <functional>

void VLModel::setValueForKey(std::string_view key, fnd::Value value) {
    const auto& keys = propertyKeys();
    // An unknown name is dropped silently.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return;
    if (value.isAbsent() || value.isNull()) {
        values_.remove(key);
    } else {
        values_.set(std::string(key), std::move(value));
    }
}

void VLModel::fill(const fnd::Value& dictionary, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        const fnd::Value& value = dictionary[key];
        // Unlike setValueForKey(), a null here is skipped and does not clear a value already held.
        if (!value.isAbsent() && !value.isNull()) values_.set(key, value);
    }
}

std::optional<double> VLModel::number(std::string_view key) const {
    const fnd::Value& value = valueForKey(key);
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.doubleValue();
}

bool VLModel::isEqual(const VLModel& other) const {
    return className() == other.className() && values_ == other.values_;
}

std::size_t VLModel::hash() const {
    // Order-independent, as equality is.
    std::size_t h = std::hash<std::string>{}(className());
    for (const auto& [key, value] : values_) {
        // Adding the terms makes their order irrelevant; the factor applies to the key's hash
        // alone, so key and value are not interchangeable.
        h += std::hash<std::string>{}(key)*31 + std::hash<std::string>{}(value.description());
    }
    return h;
}

/*
 * Reads a tagline element into model values and turns its position word into a number whose bits
 * hold the row and column. The description lists the child elements to read; only the position
 * passes through a transformer, the rest stay text. The accessors then fetch the stored values by
 * key.
 */
#include "Model/VLTagline.h"

#include <array>
#include <utility>

#include "Utilities/UIColor+hexString.h"
#include "foundation/Strings.h"
#include "xml/ModelAdapter.h"

std::int32_t VLTagline::positionForWord(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, VLTaglinePosition>, 9> kWords{{
        {"upper left", VLTaglinePosition::UpperLeft},
        {"upper center", VLTaglinePosition::UpperCenter},
        {"upper right", VLTaglinePosition::UpperRight},
        {"middle left", VLTaglinePosition::MiddleLeft},
        {"middle center", VLTaglinePosition::MiddleCenter},
        {"middle right", VLTaglinePosition::MiddleRight},
        {"lower left", VLTaglinePosition::LowerLeft},
        {"lower center", VLTaglinePosition::LowerCenter},
        {"lower right", VLTaglinePosition::LowerRight},
    }};
    // Only the case is evened out: "Upper Right" gives 32, while a doubled space between the words
    // matches no row and gives 18.
    const std::string lower = fnd::lowercase(word);
    for (const auto& [text, position] : kWords) {
        if (lower == text) return static_cast<std::int32_t>(position);
    }
    return static_cast<std::int32_t>(VLTaglinePosition::LowerCenter);
}

const xml::ModelDescription& VLTagline::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLTagline",
        .xpathPrefix = "self::tessaro:tagline/",
        .properties = {"position", "color", "line1", "line2", "line3"},
        .transformers = {{"position",
                          [](const xml::NodeSet& nodes) -> fnd::Value {
                              // Without this, a missing element would be looked up as an empty
                              // word and become lower center instead of no position.
                              if (nodes.empty()) return {};
                              return positionForWord(nodes.front().stringValue());
                          }}},
    };
    return description;
}

const std::vector<std::string>& VLTagline::modelPropertyKeys() {
    return xmlDescription().properties;
}

std::optional<std::int32_t> VLTagline::position() const {
    const fnd::Value& value = valueForKey("position");
    // Both are tested because the mapping stores null when a transformer returns an absent value.
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return static_cast<std::int32_t>(value.integerValue());
}

gfx::Color VLTagline::textColor() const {
    return HexString::fromHexString(color());
}

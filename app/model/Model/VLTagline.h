#pragma once
// The "tessaro:tagline" element of a catalogue item: up to three lines drawn over its large image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"
#include "graphics/Color.h"

namespace xml {
struct ModelDescription;
}

// Bits 0-1: vertical place (0 upper, 1 middle, 2 lower); bits 4-5: horizontal (0 left, 1 center,
// 2 right). The feed's words map to these values; any other word is lower center.
enum class VLTaglinePosition : std::int32_t {
    UpperLeft = 0,
    MiddleLeft = 1,
    LowerLeft = 2,
    UpperCenter = 16,
    MiddleCenter = 17,
    LowerCenter = 18,
    UpperRight = 32,
    MiddleRight = 33,
    LowerRight = 34,
};

class VLTagline : public VLModelCRTP<VLTagline> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLTagline"; }

    // The position word, lower-cased, looked up in the table; unknown words give LowerCenter.
    static std::int32_t positionForWord(std::string_view word);

    // Nothing without a "position" element (which reads as 0, upper left).
    std::optional<std::int32_t> position() const;
    std::int32_t verticalPosition() const { return position().value_or(0) & 3; }
    std::int32_t horizontalPosition() const { return position().value_or(0) >> 4; }
    std::string color() const { return string("color"); }  // hexadecimal RGB, "#" optional
    // `color` read as a hexadecimal colour (opaque black when it is missing or unreadable).
    gfx::Color textColor() const;
    std::string line1() const { return string("line1"); }
    std::string line2() const { return string("line2"); }
    std::string line3() const { return string("line3"); }
};

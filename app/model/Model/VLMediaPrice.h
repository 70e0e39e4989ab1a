#pragma once
// A price of a catalogue item (a "media:price" element).

#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLMediaPrice : public VLModelCRTP<VLMediaPrice> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaPrice"; }

    std::string type() const { return string("type"); }
    std::optional<double> price() const { return number("price"); }  // the attribute text, read as a number
    std::string currency() const { return string("currency"); }
    std::string info() const { return string("info"); }
};

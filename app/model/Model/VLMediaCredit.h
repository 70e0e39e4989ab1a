#pragma once
// A credited person of a catalogue item (a "media:credit" element).

#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLMediaCredit : public VLModelCRTP<VLMediaCredit> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaCredit"; }

    std::string role() const { return string("role"); }    // actor, director, creator...
    std::string value() const { return string("value"); }  // the credited name
};

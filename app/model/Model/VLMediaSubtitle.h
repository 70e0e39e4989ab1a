#pragma once
// A subtitle track of a catalogue item (a "media:subTitle" element).

#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLMediaSubtitle : public VLModelCRTP<VLMediaSubtitle> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaSubtitle"; }

    std::string type() const { return string("type"); }
    std::string lang() const { return string("lang"); }
    std::string url() const { return string("url"); }          // from "@href"
    std::string profile() const { return string("profile"); }  // a child element
};

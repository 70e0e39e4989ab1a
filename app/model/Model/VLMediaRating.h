#pragma once
// An age rating of a catalogue item (a "media:rating" element).

#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLMediaRating : public VLModelCRTP<VLMediaRating> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaRating"; }

    // Rating texts that mean "no rating to show": "Unrated", "NR", "NR-ADULT", "X", "XX", "XXX".
    static const std::vector<std::string>& unratedValues();

    std::string scheme() const { return string("scheme"); }
    std::string ratingValue() const { return string("ratingValue"); }
};

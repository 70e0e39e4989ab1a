#pragma once
// One stream of a catalogue item (a "media:content" element of the feed).

#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLMediaContent : public VLModelCRTP<VLMediaContent> {
  public:
    // "self::media:content/" with the attribute table of the feed.
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaContent"; }

    std::string url() const { return string("url"); }
    std::string type() const { return string("type"); }
    // Exactly "video" marks a video stream.
    std::string medium() const { return string("medium"); }
    // "VTLM-HLS-FPS", "VTLM-SMOOTH-PlayReady"; empty when the element has none.
    std::string profile() const { return string("profile"); }
    // "sample" in any letter case marks a trailer.
    std::string expression() const { return string("expression"); }
    // The numbers keep the attribute text; these read it.
    std::optional<double> duration() const { return number("duration"); }
    std::optional<double> width() const { return number("width"); }
    std::optional<double> height() const { return number("height"); }
    std::optional<double> bitrate() const { return number("bitrate"); }
    std::string status() const { return string("status"); }
};

#pragma once
// The "media:group" element of a catalogue item: its streams and the group's images. Inside an
// item's archived group dictionary, "content" and "thumbnails" already hold model objects.

#include <memory>
#include <string>
#include <vector>

#include "Model/VLMediaContent.h"
#include "Model/VLModel.h"
#include "Model/VLThumbnail.h"

namespace xml {
struct ModelDescription;
}

class VLMediaGroup : public VLModelCRTP<VLMediaGroup> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLMediaGroup"; }

    // In document order. Entries may be model objects or plain dictionaries; both read as models.
    std::vector<std::shared_ptr<VLMediaContent>> content() const;
    std::vector<std::shared_ptr<VLThumbnail>> thumbnails() const;
};

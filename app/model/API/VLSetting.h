/*
 * Declares a two-field model whose XML mapping comes from a static description and whose getters
 * give nothing for a missing value.
 */
#pragma once
// One server-stored setting: <setting><name>kidsModePIN</name><value>1234</value></setting>.

#include <string>
#include <vector>

#include "Model/VLModel.h"

namespace xml {
struct ModelDescription;
}

class VLSetting : public VLModelCRTP<VLSetting> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    std::string className() const override { return "VLSetting"; }

    std::optional<std::string> name() const;
    std::optional<std::string> value() const;
};

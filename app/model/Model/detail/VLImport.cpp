/*
 * Writes dictionary values into store objects, converting by the attribute's declared type. The
 * overload taking a name looks up the description and passes it to the other one, which does the
 * conversion.
 */
#include "Model/detail/VLImport.h"

#include "foundation/Date.h"
#include "foundation/Log.h"
#include "store/Model.h"
#include "store/Object.h"

namespace VLImport {

bool importValue(store::Object& object, std::string_view attribute, const fnd::Value& value) {
    // Tested before the lookup, so a missing value for an unknown attribute logs no error.
    if (value.isAbsent() || value.isNull()) return false;
    const store::AttributeDescription* description = object.entity().attribute(attribute);
    if (!description) {
        VLOG_ERROR("no attribute ", attribute, " in ", object.entityName());
        return false;
    }
    return importValue(object, *description, value);
}

bool importValue(store::Object& object, const store::AttributeDescription& attribute,
                 const fnd::Value& value) {
    if (value.isAbsent() || value.isNull()) return false;
    switch (attribute.type()) {
        case store::AttributeType::Integer32:
        case store::AttributeType::Integer64:
        case store::AttributeType::Double:
            // Text goes through a double even for integer attributes: "12" is handed over as 12.0.
            object.setValue(attribute, value.isNumber() ? value : fnd::Value(value.doubleValue()));
            return true;
        case store::AttributeType::Date:
            if (value.isDate()) {
                object.setValue(attribute, value);
            } else if (const std::string* text = value.asString()) {
                // Unparsable text clears an earlier date and still counts as written.
                auto date = fnd::parseFeedDate(*text);
                object.setValue(attribute, date ? fnd::Value(*date) : fnd::Value());
            } else {
                object.setValue(attribute, fnd::Value());
            }
            return true;
        default:
            object.setValue(attribute, value);
            return true;
    }
}

}  // namespace VLImport

#pragma once
// Internal: paths of plain steps, which the XPath evaluation walks over the tree itself and step tables
// are compiled from.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xml::detail {

// A path of plain steps, walked over the tree. It answers exactly what the XPath engine would: child
// elements whose local name and namespace URI match (an unprefixed name matches elements in no
// namespace), in document order; a prefix the root element does not declare is an error.
struct PlainStep {
    enum Kind { Self, SelfNamed, Child, Attribute, Text };
    Kind kind = Child;
    std::string prefix;
    std::string name;
};
using PlainPath = std::vector<PlainStep>;

// The steps of `expression` ("media:group/media:content/@url"), or nothing when it is not such a path.
std::optional<PlainPath> compilePlain(std::string_view expression);

}  // namespace xml::detail

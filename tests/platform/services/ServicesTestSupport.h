#pragma once
// Helpers for the services tests: reading the JSON-lines files the clients write.

#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Strings.h"
#include "foundation/Value.h"

namespace svctest {

// Each line of the file parsed as JSON; an empty list when the file is missing. A line that is not
// JSON reads as an absent value, so tests see damage.
inline std::vector<fnd::Value> readJSONLines(const std::string& path) {
    std::vector<fnd::Value> lines;
    auto text = fnd::files::readFile(path);
    if (!text) return lines;
    for (const auto& line : fnd::split(*text, "\n")) {
        if (line.empty()) continue;
        lines.push_back(fnd::parseJSON(line).value_or(fnd::Value()));
    }
    return lines;
}

inline std::string dataPath(const std::string& relative) {
    return fnd::files::join(fnd::files::dataFolder(), relative);
}

}  // namespace svctest

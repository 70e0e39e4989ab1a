#pragma once
// Pictures compared with the committed references in tests/fixtures/render/. A picture differs when
// more than a few pixels move by more than a little (anti-aliasing and text rendering may vary by a
// shade between machines). VANTOR_UPDATE_REFERENCES=1 writes the pictures instead (look at them before
// committing).
//
//   EXPECT_EQ(vtest::compareWithReference("sign-in-phone", ui::renderScreen(2)), "");

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "VantorBuildConfig.h"
#include "graphics/Image.h"

namespace vtest {

inline std::filesystem::path referencePath(const std::string& name) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / "tests" / "fixtures" / "render" / (name + ".png");
}

// Empty when the picture matches its reference (or was written), else what differs; a picture that
// differs is written to the temporary folder to look at.
inline std::string compareWithReference(const std::string& name, const gfx::ImagePtr& shown) {
    namespace fs = std::filesystem;
    if (!shown) return "nothing rendered";
    const fs::path path = referencePath(name);
    if (const char* update = std::getenv("VANTOR_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        auto png = shown->pngData();
        if (!png) return "cannot encode";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        return out ? "" : "cannot write " + path.string();
    }
    auto reference = gfx::Image::fromFile(path.string());
    if (!reference) return "no reference " + path.string() + " (VANTOR_UPDATE_REFERENCES=1 writes it)";
    if (reference->pixelWidth() != shown->pixelWidth() || reference->pixelHeight() != shown->pixelHeight())
        return "size " + std::to_string(shown->pixelWidth()) + "x" + std::to_string(shown->pixelHeight()) +
               ", reference " + std::to_string(reference->pixelWidth()) + "x" +
               std::to_string(reference->pixelHeight());
    std::size_t differ = 0;
    for (int y = 0; y < shown->pixelHeight(); ++y)
        for (int x = 0; x < shown->pixelWidth(); ++x) {
            auto a = shown->pixel(x, y), b = reference->pixel(x, y);
            auto near = [](int p, int q) { return std::abs(p - q) <= 24; };
            if (!near(a.r, b.r) || !near(a.g, b.g) || !near(a.b, b.b) || !near(a.a, b.a)) ++differ;
        }
    const std::size_t allowed = std::size_t(shown->pixelWidth()) * std::size_t(shown->pixelHeight()) / 200;
    if (differ <= allowed) return "";
    const fs::path seen = fs::temp_directory_path() / (name + "-seen.png");
    if (auto png = shown->pngData()) {
        std::ofstream out(seen, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    return std::to_string(differ) + " pixels differ from " + path.string() + " (seen: " + seen.string() + ")";
}

}  // namespace vtest

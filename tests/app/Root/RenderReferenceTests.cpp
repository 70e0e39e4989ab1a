// What a new user sees, compared with committed pictures: the sign-in window on a phone and a tablet,
// rendered on the manual clock against the local back end. A picture differs when more than a few pixels move
// by more than a little (anti-aliasing and text rendering may vary by a shade between machines).
// VANTOR_UPDATE_REFERENCES=1 writes the pictures instead (look at them before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DrawerTestSupport.h"
#include "VantorBuildConfig.h"
#include "graphics/Image.h"
#include "ui/Render.h"

namespace {

namespace fs = std::filesystem;

fs::path referencePath(const std::string& name) {
    return fs::path(VANTOR_SOURCE_DIR) / "tests" / "fixtures" / "render" / (name + ".png");
}

// Empty when the picture matches its reference (or was written), else what differs.
std::string compareWithReference(const std::string& name, const gfx::ImagePtr& shown) {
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

struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
};

class RenderReferenceTest : public shelltest::DrawerFixture, public ::testing::WithParamInterface<Device> {
  protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        fnd::Device::current().setScreen(GetParam().screen);
    }
    std::string name(const char* screen) const { return std::string(screen) + "-" + GetParam().name; }
};

TEST_P(RenderReferenceTest, TheSignInWindow) {
    fnd::UserDefaults::standard().setString(kVLCurrentInstallKey, "YES");
    harness_ = std::make_unique<ui::ApplicationHarness>(VLAppDelegate::create());
    ASSERT_TRUE(harness_->launch());
    auto app = this->app();
    ASSERT_TRUE(loop().runUntil([&] { return !app->isDiscovering(); }, 10)) << "no discovery reply";
    pass(2.0);
    ASSERT_EQ(shown(*app), shelltest::Shown::SignIn);
    const std::string problem = compareWithReference(name("sign-in"), ui::renderScreen(2));
    EXPECT_EQ(problem, "");
}

INSTANTIATE_TEST_SUITE_P(Devices, RenderReferenceTest,
                         ::testing::Values(Device{"phone", fnd::ScreenEnvironment::phone375x667()},
                                           Device{"pad", fnd::ScreenEnvironment::pad768x1024()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

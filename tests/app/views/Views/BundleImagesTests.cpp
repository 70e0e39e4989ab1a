// Every image the client asks for by name is in the bundle: a name the loader cannot find shows as an
// empty box on screen, which no screen test would notice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "VantorBuildConfig.h"
#include "graphics/Image.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names the sources ask for: every literal given to Image::named (a literal followed by "+" is a
// numbered family, checked by its first member), and the literals of the image tables the client keeps
// (logos, rating icons, frames), recognised by the prefixes its artwork uses.
std::set<std::string> requestedImageNames() {
    static const std::regex named(R"re(Image::named\(\s*"([^"]+)"\s*(\+)?)re");
    static const std::regex table(
        R"re("((?:logo_|btn_|ic_|icon|img_|menu_|webview_|loading_|video_player_|volume_handle_)[A-Za-z0-9_%]*)"(?!\s*\+))re");
    std::set<std::string> names;
    auto add = [&names](std::string name, bool family) {
        if (auto percent = name.find("%d"); percent != std::string::npos) name.replace(percent, 2, "1");
        if (family || name.ends_with('_')) name += "1";
        names.insert(name);
    };
    for (const char* folder : {"app", "platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(VANTOR_SOURCE_DIR) / folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            const std::string text = readFile(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
                add((*it)[1].str(), (*it)[2].matched);
            }
            if (std::string(folder) != "app") continue;
            for (std::sregex_iterator it(text.begin(), text.end(), table), end; it != end; ++it) {
                add((*it)[1].str(), false);
            }
        }
    }
    return names;
}

TEST(BundleImagesTest, EveryImageTheCodeAsksForIsInTheBundle) {
    gfx::Image::setResourceDirectories({std::string(VANTOR_SOURCE_DIR) + "/resources/images"});
    const auto names = requestedImageNames();
    // The scan finds what it should: the bar's, the cast button's and the player's names among them.
    for (const char* known : {"btn_navbar_stacknav", "btn_search_blue", "btn_chromecast_loading3", "btn_play",
                              "menu_arrow", "logo_nav_lumeno", "loading_small_1"}) {
        EXPECT_TRUE(names.count(known)) << known << " was not found in the sources";
    }
    std::ostringstream missing;
    for (const auto& name : names) {
        if (!gfx::Image::named(name)) missing << " " << name;
    }
    EXPECT_EQ(missing.str(), "") << "images the code names but the bundle lacks";
}

TEST(BundleImagesTest, TheBarAndControlIconsComeAtBothScales) {
    const fs::path folder = fs::path(VANTOR_SOURCE_DIR) / "resources" / "images";
    for (const char* name : {"btn_navbar_stacknav",
                             "menu_arrow",
                             "btn_search_blue",
                             "ic_x_resume_watching",
                             "btn_navbar_home",
                             "btn_chromecast_default",
                             "btn_chromecast_active",
                             "btn_chromecast_loading1",
                             "btn_chromecast_loading2",
                             "btn_chromecast_loading3",
                             "btn_play",
                             "btn_play_white",
                             "btn_play_blue_ipad",
                             "btn_pause",
                             "btn_pause_blue",
                             "btn_zoom",
                             "btn_zoom_out",
                             "btn_airplay",
                             "video_player_handle",
                             "volume_handle_disconnect",
                             "btn_arrow_up",
                             "icon_check",
                             "btn_add",
                             "btn_minus",
                             "logo_nav_lumeno",
                             "logo_nav_solara",
                             "logo_nav_family"}) {
        SCOPED_TRACE(name);
        auto one = gfx::Image::fromFile((folder / (std::string(name) + ".png")).string());
        auto two = gfx::Image::fromFile((folder / (std::string(name) + "@2x.png")).string());
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->size(), two->size()) << "the same size in points at 1x and 2x";
    }
}

}  // namespace

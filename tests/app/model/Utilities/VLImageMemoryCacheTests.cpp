/*
 * Tests the memory cache on its own, without files or requests. Images are charged by their pixel
 * bytes against a limit, and the least recently used go out when a store or a lower limit exceeds
 * it. Reading an image counts as a use, so the order of the checks themselves affects what is
 * evicted next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagesTestSupport.h"
#include "Utilities/VLImageMemoryCache.h"

namespace {

using imagestest::solidImage;

// The keys the cache holds, each checked against the image it was given.
std::vector<std::string> held(VLImageMemoryCache& memory,
                              const std::vector<std::pair<std::string, gfx::ImagePtr>>& all) {
    std::vector<std::string> keys;
    for (const auto& [key, image] : all) {
        // Each hit renews the entry, so after held() the kept keys are aged in the order of `all`,
        // with the first one found the oldest.
        auto found = memory.image(key);
        if (!found) continue;
        EXPECT_EQ(found, image) << key;
        keys.push_back(key);
    }
    return keys;
}

class VLImageMemoryCacheTest : public imagestest::ImagesFixture {
  protected:
    // Every solid 8 x 4 image at scale 2 costs the same.
    const std::size_t cost = VLImageMemoryCache::costOf(*solidImage(gfx::Color::red()));
};

TEST_F(VLImageMemoryCacheTest, ACostIsThePixelRowsBytes) {
    EXPECT_EQ(cost, 16u * 4 * 8) << "8 x 4 points at scale 2: 16 x 8 pixels of 4 bytes";
    // 160 x 90 points at scale 3 are 480 x 270 pixels, which makes 518400 bytes.
    EXPECT_EQ(VLImageMemoryCache::costOf(*gfx::Image::withColor(gfx::Color::red(), {160, 90}, 3)),
              480u * 4 * 270);
}

TEST_F(VLImageMemoryCacheTest, TheLeastRecentlyUsedGoFirstAndAReadCountsAsAUse) {
    VLImageMemoryCache memory(3 * cost);
    std::vector<std::pair<std::string, gfx::ImagePtr>> all;
    for (const char* key : {"a", "b", "c", "d", "e"}) all.emplace_back(key, solidImage(gfx::Color::red()));
    for (int n = 0; n < 3; ++n) memory.setImage(all[n].first, all[n].second);
    EXPECT_EQ(memory.totalCost(), 3 * cost);

    ASSERT_NE(memory.image("a"), nullptr);  // "b" is now the one used longest ago
    // The read left the ages as b, c, a, so the limit of three pushes out b.
    memory.setImage("d", all[3].second);
    EXPECT_EQ(held(memory, all), (std::vector<std::string>{"a", "c", "d"}));
    // held() read them in that order: "a" is again the oldest use.
    memory.setImage("e", all[4].second);
    EXPECT_EQ(held(memory, all), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(memory.count(), 3u);
    EXPECT_EQ(memory.totalCost(), 3 * cost);
}

TEST_F(VLImageMemoryCacheTest, StoresAtTheEdgesOfTheLimit) {
    auto small = solidImage(gfx::Color::red());
    auto twice = solidImage(gfx::Color::blue(), {16, 4});   // two small ones' cost
    auto huge = solidImage(gfx::Color::green(), {16, 16});  // eight
    ASSERT_EQ(VLImageMemoryCache::costOf(*twice), 2 * cost);
    struct Case {
        const char* name;
        std::function<void(VLImageMemoryCache&)> store;
        std::vector<std::string> kept;
        std::size_t total;
    };
    // Every case starts from a, b, c and x at one unit each under a limit of eight. Storing x
    // again at two units gives 3 + 2 = 5, not 6, as its old image is no longer charged.
    const Case cases[] = {
        {"a key stored again counts its new image only",
         [&](auto& m) { m.setImage("x", twice); },
         {"a", "b", "c", "x"},
         5 * cost},
        {"an image of the whole limit stays alone", [&](auto& m) { m.setImage("y", huge); }, {"y"}, 8 * cost},
        {"an image over the limit is not kept, nor the key's older one",
         [&](auto& m) {
             // Seven still holds the four small images, so nothing is evicted here; the store of
             // eight units then fails and takes the old x with it, which leaves three.
             m.setCostLimit(7 * cost);
             m.setImage("x", huge);
         },
         {"a", "b", "c"},
         3 * cost},
        {"a null image removes the key",
         [&](auto& m) { m.setImage("x", nullptr); },
         {"a", "b", "c"},
         3 * cost},
        {"a lower limit evicts at once", [&](auto& m) { m.setCostLimit(2 * cost); }, {"c", "x"}, 2 * cost},
        {"removeAll empties", [&](auto& m) { m.removeAll(); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VLImageMemoryCache memory(8 * cost);
        // The order of storing is the order of age: when the limit falls to two units, a and b go
        // and c and x stay.
        for (const char* key : {"a", "b", "c"}) memory.setImage(key, small);
        memory.setImage("x", small);
        c.store(memory);
        std::vector<std::string> kept;
        // Asks in a fixed order, so the result can be compared without regard to the order of use.
        for (const char* key : {"a", "b", "c", "x", "y"})
            if (memory.image(key)) kept.push_back(key);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(memory.totalCost(), c.total);
        EXPECT_EQ(memory.count(), c.kept.size());
    }
}

}  // namespace

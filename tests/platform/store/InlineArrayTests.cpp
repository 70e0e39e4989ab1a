#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "store/detail/InlineArray.h"

namespace {

using Array = store::detail::InlineArray<std::int64_t, 2>;

Array filled(std::size_t count, std::int64_t first) {
    Array a;
    a.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) a[i] = first + static_cast<std::int64_t>(i);
    return a;
}

std::vector<std::int64_t> contents(const Array& a) {
    return {a.begin(), a.end()};
}

std::vector<std::int64_t> expected(std::size_t count, std::int64_t first) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(first + static_cast<std::int64_t>(i));
    return out;
}

// Copies and moves between every pair of in-place and heap lengths (empty, within, at and beyond the
// in-place room) leave the target with the source's values, the source of a copy untouched, and the
// source of a move empty; neither shares storage with the other afterwards.
TEST(StoreInlineArray, CopiesAndMovesBetweenInPlaceAndHeapStorage) {
    const std::size_t lengths[] = {0, 1, 2, 3, 40};
    for (std::size_t from : lengths) {
        for (std::size_t to : lengths) {
            SCOPED_TRACE(testing::Message() << from << " into " << to);
            Array source = filled(from, 100);
            Array copy = filled(to, 1);
            copy = source;
            EXPECT_EQ(contents(copy), expected(from, 100));
            EXPECT_EQ(contents(source), expected(from, 100));
            if (from) {
                copy[0] = -1;
                EXPECT_EQ(source[0], 100) << "a copy has storage of its own";
            }

            Array moved = filled(to, 1);
            moved = std::move(source);
            EXPECT_EQ(contents(moved), expected(from, 100));
            EXPECT_EQ(source.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from array is empty
            source.assign(3, 7);           // and usable again
            EXPECT_EQ(contents(source), (std::vector<std::int64_t>{7, 7, 7}));
            EXPECT_EQ(contents(moved), expected(from, 100));

            Array constructed(moved);
            Array taken(std::move(moved));
            EXPECT_EQ(contents(constructed), expected(from, 100));
            EXPECT_EQ(contents(taken), expected(from, 100));
        }
    }
}

TEST(StoreInlineArray, AssignSetsEveryElementWhateverTheLengthBefore) {
    Array a = filled(40, 5);
    for (std::size_t count :
         {std::size_t{50}, std::size_t{10}, std::size_t{2}, std::size_t{0}, std::size_t{3}}) {
        a.assign(count, 9);
        EXPECT_EQ(contents(a), std::vector<std::int64_t>(count, 9)) << count;
    }
}

}  // namespace

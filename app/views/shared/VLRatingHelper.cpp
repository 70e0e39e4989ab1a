/*
 * Translates rating codes to classes and classes to icon names through one table, searched from
 * the top in both directions, and hands the rating view either a class or a text.
 */
#include "shared/VLRatingHelper.h"

#include "shared/VLRatingView.h"

namespace {

struct RatingEntry {
    std::string_view code;
    VLRating rating;
    std::string_view icon;
};

// No code or class occurs twice, so the first match is the only one: "9" gives Age12, which gives
// "iconRating12".
constexpr RatingEntry kRatings[] = {
    {"17", VLRating::Tp, "iconRatingTp"},    {"4", VLRating::Age7, "iconRating7"},
    {"9", VLRating::Age12, "iconRating12"},  {"13", VLRating::Age16, "iconRating16"},
    {"15", VLRating::Age18, "iconRating18"}, {"16", VLRating::X, "iconRatingX"},
};

}  // namespace

std::string_view iconNameForRating(VLRating rating) {
    for (const auto& entry : kRatings)
        if (entry.rating == rating) return entry.icon;
    return {};
}

VLRating VLRatingHelper::from(const std::optional<std::string>& code) {
    if (!code) return VLRating::None;
    for (const auto& entry : kRatings)
        if (*code == entry.code) return entry.rating;
    return VLRating::None;
}

void VLRatingHelper::configureRatingViewWithRating(VLRating rating, VLRatingView& view) {
    view.configureWithRating(rating, std::nullopt);
}

void VLRatingHelper::configureRatingViewWithString(const std::optional<std::string>& text,
                                                   VLRatingView& view) {
    // A missing text becomes an empty one, which keeps the view off its error path.
    view.configureWithRating(std::nullopt, text.value_or(""));
}

#pragma once
// Age ratings: the back end's rating codes mapped to six icon classes, and the badge configured as an
// icon or as text.
//
//   VLRatingHelper::configureRatingViewWithRating(VLRatingHelper::from(rating->value()), *badge);
//   VLRatingHelper::configureRatingViewWithString("Från 11 år", *badge);

#include <optional>
#include <string>
#include <string_view>

class VLRatingView;

enum class VLRating : int { None = 0, Tp = 1, Age7 = 2, Age12 = 3, Age16 = 4, Age18 = 5, X = 6 };

// The icon image's name; empty for VLRating::None.
std::string_view iconNameForRating(VLRating rating);

class VLRatingHelper {
  public:
    virtual ~VLRatingHelper() = default;
    // The whole text against the codes "17", "4", "9", "13", "15" and "16"; anything else is None.
    static VLRating from(const std::optional<std::string>& code);
    static void configureRatingViewWithRating(VLRating rating, VLRatingView& view);
    static void configureRatingViewWithString(const std::optional<std::string>& text, VLRatingView& view);
};

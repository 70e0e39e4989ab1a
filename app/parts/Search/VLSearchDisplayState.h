#pragma once
// What the search screen shows, and the messages of its states.

// The raw values are the design's.
enum class VLSearchDisplayState : int {
    Idle = 0,
    Suggestions = 1,
    NoResults = 2,
    Results = 3,
    Failed = 4,
    NoConnection = 5,
    Searching = 6,
};

inline constexpr const char* kVLSearchNoResultsMessage = "Your search had no results.";
inline constexpr const char* kVLSearchFailedMessage = "Failed to find results,\ntry again.";
inline constexpr const char* kVLSearchNoConnectionMessage = "Please check your connection and try again.";

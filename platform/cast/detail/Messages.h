#pragma once
// The JSON messages of the receiver and media namespaces, read into plain values. Everything from the
// receiver is checked for type before use; a message that is not a JSON object reads as nothing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cast/MediaChannel.h"

namespace cast::detail {

// Deeper nesting than this is refused before parsing.
inline constexpr int kMaxNesting = 64;

// The longest position or duration believed of a receiver, in seconds (over eleven days): beyond
// every title, and small enough that its seconds and milliseconds fit any integer kept of them.
inline constexpr double kLongestStream = 1e6;
// The fastest playback rate believed; another reads as normal speed.
inline constexpr double kFastestRate = 16;
bool nestingWithin(std::string_view text, int limit);

struct ReceiverApplication {
    std::string appID;
    std::string displayName;
    std::string sessionID;
    std::string transportID;
    std::vector<std::string> namespaces;
};

struct ReceiverMessage {
    std::string type;
    std::optional<long long> requestID;
    std::vector<ReceiverApplication> applications;
    std::optional<double> volumeLevel;
    std::optional<bool> muted;
    std::string reason;
};

std::optional<ReceiverMessage> parseReceiverMessage(std::string_view text);

struct MediaMessage {
    std::string type;
    std::optional<long long> requestID;
    // For "MEDIA_STATUS": the first entry of "status", or empty when the receiver has no media session.
    std::shared_ptr<const MediaStatus> status;
    std::string reason;
};

// `previous` lends the media description when the status leaves it out (the receiver sends it only
// when it changes).
std::optional<MediaMessage> parseMediaMessage(std::string_view text,
                                              const std::shared_ptr<const MediaStatus>& previous);

// The "type" of a JSON object message, else nothing.
std::optional<std::string> messageType(std::string_view text);

}  // namespace cast::detail

/*
 * Picks an integer idle code out of an incoming media status text and hands it to the idle
 * delegate before the base channel handles that same text.
 */
#include "GoogleCast/VLCastMediaControlChannel.h"

#include <nlohmann/json.hpp>

int VLCastMediaControlChannel::idleCodeOfMessage(const std::string& text) {
    using json = nlohmann::json;
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so ends in 0.
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object() || message.value("type", json()) != "MEDIA_STATUS") return 0;
    const auto status = message.find("status");
    if (status == message.end() || !status->is_array() || status->empty()) return 0;
    const json& entry = status->front();
    if (!entry.is_object() || entry.value("playerState", json()) != "IDLE") return 0;
    const auto reason = entry.find("idleReason");
    if (reason == entry.end() || !reason->is_object()) return 0;
    const auto idle = reason->find("idle");
    if (idle == reason->end() || !idle->is_number_integer()) return 0;
    const auto code = idle->get<long long>();
    // The bounds keep the narrowing to int lossless: 2 comes back as 2, while 1000000 comes back
    // as 0.
    return code > -1000000 && code < 1000000 ? static_cast<int>(code) : 0;
}

void VLCastMediaControlChannel::didReceiveTextMessage(const std::string& text) {
    if (const int code = idleCodeOfMessage(text); code != 0)
        if (auto delegate = idleDelegate_.lock()) delegate->mediaControlChannelDidReceiveIdleMessage(code);
    cast::MediaChannel::didReceiveTextMessage(text);
}

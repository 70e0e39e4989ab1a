// Bytes from a receiver: the first byte sets how the rest is cut into reads; the rest is the stream of
// frames, each payload read as the receiver, media and authentication messages it could be. The whole
// rest is also read as one JSON payload, so the JSON readers are reached without framing.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "cast/MediaChannel.h"
#include "cast/detail/Messages.h"
#include "cast/detail/Wire.h"

namespace {

void readPayload(const std::string& payload, std::shared_ptr<const cast::MediaStatus>& previous,
                 cast::MediaChannel& media) {
    (void)cast::detail::messageType(payload);
    (void)cast::detail::parseReceiverMessage(payload);
    if (auto message = cast::detail::parseMediaMessage(payload, previous); message && message->status)
        previous = message->status;
    media.didReceiveTextMessage(payload);
    (void)media.approximateStreamPosition();
}

}  // namespace

VANTOR_FUZZ_TARGET(cast_frames) {
    fuzz::setUpOnce();
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t(data[0] % 61) + 1;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    cast::MediaChannel media;  // not added to a session: it only reads
    std::shared_ptr<const cast::MediaStatus> previous;
    cast::detail::FrameReader reader;
    for (std::size_t at = 0; at < rest.size() && !reader.failed(); at += chunk) {
        reader.append(rest.data() + at, std::min(chunk, rest.size() - at));
        while (auto frame = reader.next()) {
            if (frame->binary)
                (void)cast::detail::verifyAuthResponse(frame->payload, "nonce", "peer", "");
            else
                readPayload(frame->payload, previous, media);
        }
    }
    readPayload(rest, previous, media);
    return 0;
}

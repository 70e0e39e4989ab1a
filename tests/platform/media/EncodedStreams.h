#pragma once
// Real segments for the engine's tests, encoded here with FFmpeg's libraries so that the tests do not
// depend on the back end: H.264 pictures whose frame number is written as bars (read back from the
// decoded picture), and AAC tones of a known pitch (read back from the decoded samples).

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {
class Image;
}
namespace media {
class PlayerItem;
}

namespace mtest {

struct VideoSpec {
    int width = 160;
    int height = 90;
    int fps = 10;
    int bFrames = 0;         // B-frames between references: the decoder holds pictures back
    int timestampShift = 0;  // in frames, added to the timestamps: a new origin (a discontinuity)
    // 90-kHz ticks added to every timestamp written, the sound's too: a clock that starts elsewhere, as
    // near its 33-bit wrap (the muxer keeps the low 33 bits, as a transport stream does).
    std::int64_t clockTicks = 0;
};

// `frames` pictures from frame `firstFrame` on, as one MPEG-TS segment starting with a key frame,
// timestamps continuing from earlier segments (frame n at n / fps seconds). With a tone, the
// segment also carries AAC audio of that pitch.
std::string encodeVideoSegment(const VideoSpec& spec, int firstFrame, int frames, double toneHz = 0);
// An audio-only MPEG-TS segment: a tone over [start, start + seconds).
std::string encodeAudioSegment(double start, double seconds, double toneHz, std::int64_t clockTicks = 0);

// The frame number written into a decoded picture by encodeVideoSegment; -1 when unreadable.
int readFrameNumber(const gfx::Image& picture);
// The pitch of interleaved samples (zero crossings of the first channel).
double tonePitch(const std::vector<float>& interleaved, int channels, int sampleRate);
// The pitch of the last second of sound the item wrote to its null output; 0 without one.
double heardPitch(media::PlayerItem& item);

// Bytes that look like MPEG-TS packets (the sync byte every 188) but hold no stream.
std::string noiseSegment();
// The segment with what its middle third carries damaged past the headers: the slices of the pictures
// (after their NAL unit headers), or the AAC frames of a segment of sound alone (after their ADTS
// headers). The transport packets and PES headers are whole, so it demuxes, and it does not decode.
std::string picturesUndecodable(std::string segment);
std::string soundUndecodable(std::string segment);

// A media playlist of equal segments named seg<i>.ts.
std::string mediaPlaylist(int segments, double seconds);

}  // namespace mtest

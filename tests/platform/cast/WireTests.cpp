// Frames, messages and receiver lists from bytes: what the engine and discovery accept and refuse.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "cast/DeviceScanner.h"
#include "cast/MediaChannel.h"
#include "cast/detail/Messages.h"
#include "cast/detail/Wire.h"

namespace {

using cast::detail::Frame;
using cast::detail::FrameReader;

// Encodes two frames, feeds the joined bytes to one reader, then gives fresh readers input they
// must refuse. A frame comes out only once its last byte has arrived, and a refusal is permanent
// for that reader.
TEST(CastFrames, SplitAcrossReadsAndRefuseOversizeOrMalformedMessages) {
    const Frame a{"sender-0", "receiver-0", "urn:x-cast:a", false, R"({"type":"PING"})"};
    // The length of 3 is given explicitly because the payload starts with a zero byte, which would
    // otherwise end the string at once and leave nothing binary to compare.
    const Frame b{"web-1", "sender-0", "urn:x-cast:b", true, std::string("\0\x01\x02", 3)};
    const std::string bytes = cast::detail::encodeFrame(a) + cast::detail::encodeFrame(b);
    FrameReader reader;
    std::vector<Frame> frames;
    for (char c : bytes) {  // one byte at a time
        // The reader is drained after every byte, so each possible split point is covered,
        // including those inside the length prefix and on the border between the two frames.
        reader.append(&c, 1);
        while (auto frame = reader.next()) frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, a.payload);
    EXPECT_EQ(frames[0].protocolNamespace, a.protocolNamespace);
    EXPECT_TRUE(frames[1].binary);
    EXPECT_EQ(frames[1].payload, b.payload);
    EXPECT_FALSE(reader.failed());

    // Each input starts with a four-byte big-endian length: 65537, 3 and 2. The first has no body
    // at all, so the length alone must be enough to fail the reader, without waiting for more
    // bytes. The explicit sizes keep the zero bytes in the strings.
    const struct {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"length beyond the limit", std::string("\x00\x01\x00\x01", 4)},
        {"not a message", std::string("\x00\x00\x00\x03\xff\xff\xff", 7)},
        {"a required field missing", std::string("\x00\x00\x00\x02\x08\x00", 6)},
    };
    for (const auto& c : broken) {
        FrameReader r;
        r.append(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(r.next()) << c.name;
        EXPECT_TRUE(r.failed()) << c.name;
        // These are the two valid frames from above, so the refusal here can only come from the
        // earlier failure.
        r.append(bytes.data(), bytes.size());
        EXPECT_FALSE(r.next()) << c.name << ": a broken stream stays broken";
    }
    // The payload alone already fills the limit, so the other fields push the message past it. The
    // encoder reports that with an empty string.
    EXPECT_TRUE(
        cast::detail::encodeFrame({"a", "b", "c", false, std::string(cast::detail::kMaxMessageSize, 'x')})
            .empty());
}

TEST(CastMessages, MediaStatusIsReadWithTypesChecked) {
    auto first = cast::detail::parseMediaMessage(
        R"({"type":"MEDIA_STATUS","requestId":7,"status":[{"mediaSessionId":3,"playerState":"PLAYING",
            "currentTime":12.5,"media":{"contentId":"u","duration":100,"customData":{"item":{"guid":"g"}}}}]})",
        nullptr);
    ASSERT_TRUE(first && first->status);
    EXPECT_EQ(first->requestID, 7);
    EXPECT_EQ(first->status->playerState, cast::MediaPlayerState::Playing);
    EXPECT_DOUBLE_EQ(first->status->streamPosition, 12.5);
    EXPECT_EQ(first->status->mediaInformation->customData["item"]["guid"].stringValue(), "g");

    // The description is kept from the previous status of the same media session.
    auto second = cast::detail::parseMediaMessage(
        R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":3,"playerState":"IDLE","idleReason":"FINISHED"}]})",
        first->status);
    ASSERT_TRUE(second && second->status);
    EXPECT_EQ(second->status->mediaInformation, first->status->mediaInformation);
    EXPECT_EQ(second->status->idleReason, cast::MediaPlayerIdleReason::Finished);

    // Each text is a raw JSON value, quotes included, so that an object or a number can stand
    // where a string is expected.
    const struct {
        const char* text;
        cast::MediaPlayerIdleReason reason;
    } reasons[] = {
        {R"("CANCELLED")", cast::MediaPlayerIdleReason::Cancelled},
        {R"("ERROR")", cast::MediaPlayerIdleReason::Error},
        {R"("INTERRUPTED")", cast::MediaPlayerIdleReason::Interrupted},
        {R"({"idle":2})", cast::MediaPlayerIdleReason::None},  // the service's own object is not a reason
        {R"(4)", cast::MediaPlayerIdleReason::None},
    };
    for (const auto& c : reasons) {
        auto m = cast::detail::parseMediaMessage(
            std::string(R"({"type":"MEDIA_STATUS","status":[{"playerState":"IDLE","idleReason":)") + c.text +
                "}]}",
            nullptr);
        ASSERT_TRUE(m && m->status) << c.text;
        EXPECT_EQ(m->status->idleReason, c.reason) << c.text;
    }

    // Wrong types read as defaults; no status means no media session; not an object is nothing.
    auto odd = cast::detail::parseMediaMessage(
        R"({"type":"MEDIA_STATUS","requestId":"7","status":[{"currentTime":"12","playerState":5,"media":[]}]})",
        nullptr);
    // A wrongly typed field costs only that field: the message and its status still come through.
    ASSERT_TRUE(odd && odd->status);
    EXPECT_FALSE(odd->requestID);
    EXPECT_DOUBLE_EQ(odd->status->streamPosition, 0);
    EXPECT_EQ(odd->status->playerState, cast::MediaPlayerState::Unknown);
    EXPECT_FALSE(odd->status->mediaInformation);
    auto none = cast::detail::parseMediaMessage(R"({"type":"MEDIA_STATUS","status":[]})", nullptr);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->status);
    EXPECT_FALSE(cast::detail::parseMediaMessage("[1,2]", nullptr));
    // A hundred balanced brackets are well-formed JSON, but deeply nested and not an object. The
    // parser must return an empty result for them.
    EXPECT_FALSE(cast::detail::parseMediaMessage(std::string(100, '[') + std::string(100, ']'), nullptr));
}

class CastNumbers : public vtest::Fixture {
  protected:
    // Builds a status for media session 1, so successive calls in a test describe the same
    // session. It is PAUSED, which keeps the clock from moving the position. The fields text must
    // not be empty, or the commas around it would make the JSON malformed.
    static std::string status(const std::string& fields, const std::string& media = R"({"duration":1800})") {
        return R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"PAUSED",)" + fields +
               R"(,"media":)" + media + "}]}";
    }
};

// A number from a receiver that no stream, rate or picture has never becomes one: a position of 1e300
// once turned negative on its way to the resume point and wiped it.
TEST_F(CastNumbers, APositionNoStreamHasIsNotBelieved) {
    // The times are spliced in as raw text, which allows null, a quoted string and 1e400, a number
    // too large for a double. An expected 120 is the position from the message before; 2000 is cut
    // to the 1800 duration of the default media.
    const struct {
        const char* currentTime;
        double position;
    } cases[] = {
        {"300", 300},   {"1e300", 120}, {"-5", 120},    {R"("NaN")", 120},
        {"1e400", 120}, {"null", 120},  {"2000", 1800},  // past the end is the end
    };
    // A new channel for each case, so the only position it can fall back on is the 120 sent first.
    for (const auto& c : cases) {
        cast::MediaChannel media;
        media.didReceiveTextMessage(status(R"("currentTime":120)"));
        media.didReceiveTextMessage(status(std::string(R"("currentTime":)") + c.currentTime));
        ASSERT_TRUE(media.mediaStatus()) << c.currentTime;
        EXPECT_DOUBLE_EQ(media.mediaStatus()->streamPosition, c.position) << c.currentTime;
        EXPECT_DOUBLE_EQ(media.approximateStreamPosition(), c.position) << c.currentTime;
    }
    // Without an earlier position of the same media session there is nothing to keep.
    cast::MediaChannel media;
    media.didReceiveTextMessage(status(R"("currentTime":120)"));
    // Session 2 brings an unusable position, and the 120 belongs to session 1, so the result is 0
    // instead of a carried-over value.
    media.didReceiveTextMessage(
        R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":2,"playerState":"PAUSED","currentTime":1e300}]})");
    EXPECT_DOUBLE_EQ(media.approximateStreamPosition(), 0);
}

TEST_F(CastNumbers, ADurationRateOrSizeNoStreamHasReadsAsUnknown) {
    cast::MediaChannel media;
    // The session is PLAYING with a believable position of 100, while its id, rate, duration and
    // metadata type are out of range. Those fall back to 0, or to 1 for the rate, without losing
    // the status.
    media.didReceiveTextMessage(
        R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":1e300,
            "playerState":"PLAYING","currentTime":100,"playbackRate":1e300,"media":{"duration":1e300,
            "metadata":{"metadataType":1e125,"images":[{"url":"a","width":1e125,"height":-3},
                                                       {"url":"b","width":200.5,"height":100}]}}}]})");
    auto status = media.mediaStatus();
    ASSERT_TRUE(status && status->mediaInformation);
    EXPECT_EQ(status->mediaSessionID, 0);
    EXPECT_DOUBLE_EQ(status->playbackRate, 1);
    EXPECT_DOUBLE_EQ(status->mediaInformation->streamDuration, 0);
    EXPECT_EQ(status->mediaInformation->metadata.metadataType, 0);
    const auto& images = status->mediaInformation->metadata.images;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(std::pair(images[0].width, images[0].height), std::pair(0, 0));
    // 200.5 is in range, so it is truncated to 200 and not discarded.
    EXPECT_EQ(std::pair(images[1].width, images[1].height), std::pair(200, 100));
    advance(10);
    // Position 100 plus 10 seconds at the fallback rate of 1.
    EXPECT_DOUBLE_EQ(media.approximateStreamPosition(), 110);
    // With no duration known, a position moved on by the clock stays within the longest stream.
    advance(1e9);
    EXPECT_DOUBLE_EQ(media.approximateStreamPosition(), cast::detail::kLongestStream);
    // This id is the largest unsigned 64-bit value, beyond what a signed one holds. The message is
    // kept and only its id is dropped.
    auto unsignedID =
        cast::detail::parseMediaMessage(R"({"type":"PONG","requestId":18446744073709551615})", nullptr);
    ASSERT_TRUE(unsignedID);
    EXPECT_FALSE(unsignedID->requestID);
}

TEST(CastDiscovery, ReceiverListsParse) {
    // Nine entries, three kept. Dropped are a port that is not a number, ports 0 and 70000
    // (outside 1 to 65535), the empty entry, the repeated address and the host with a space
    // inside. Spaces around an entry are trimmed.
    auto devices = cast::DeviceScanner::parseReceiverList(
        "127.0.0.1:9000, localhost ,[::1]:8010,bad:port,host:0,host:70000,,127.0.0.1:9000,a b:1");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].host, "127.0.0.1");
    EXPECT_EQ(devices[0].port, 9000);
    EXPECT_EQ(devices[0].deviceID, "127.0.0.1:9000");
    EXPECT_EQ(devices[1].host, "localhost");
    // No port was given, so 8009 is filled in.
    EXPECT_EQ(devices[1].port, 8009);
    // The brackets only separate the IPv6 address from its port; neither the host nor the
    // certificate name keeps them.
    EXPECT_EQ(devices[2].host, "::1");
    EXPECT_EQ(devices[2].port, 8010);
    EXPECT_EQ(devices[2].certificateName, "::1");
}

// Records ids in the order they are reported, so a test can check order and repeats as well as
// presence.
struct Listener : cast::DeviceScannerListener {
    std::vector<std::string> online;
    void deviceDidComeOnline(const cast::Device& device) override { online.push_back(device.deviceID); }
};

class CastScanner : public vtest::Fixture {
  protected:
    // The variable belongs to the whole process, so it is removed here, which also runs after a
    // failed assertion, and cannot leak into later tests.
    void TearDown() override {
        ::unsetenv("VANTOR_CAST_RECEIVERS");
        Fixture::TearDown();
    }
};

TEST_F(CastScanner, TheConfiguredListIsReportedOnTheMainThreadWhileScanning) {
    ::setenv("VANTOR_CAST_RECEIVERS", "127.0.0.1:9100,127.0.0.1:9101", 1);
    auto scanner = cast::DeviceScanner::create("5C3F8D21");
    auto listener = std::make_shared<Listener>();
    // The returned token has to stay in scope: the registration lasts only as long as it does.
    auto listening = scanner->addListener(listener);
    // This listener object stays alive to the end of the test, so its silence shows that the
    // token, not the listener's lifetime, ends the reports.
    auto ended = std::make_shared<Listener>();
    { auto gone = scanner->addListener(ended); }  // its token ended at once
    scanner->startScan();
    EXPECT_FALSE(scanner->hasDiscoveredDevices());  // never inline
    runUntilIdle();
    EXPECT_EQ(listener->online, (std::vector<std::string>{"127.0.0.1:9100", "127.0.0.1:9101"}));
    EXPECT_TRUE(ended->online.empty());
    EXPECT_EQ(scanner->devices().size(), 2u);

    // Stopped before the report arrives: nothing is reported.
    scanner->stopScan();
    // The variable is still set, so this scanner has the same two receivers to report; only the
    // stop before the loop runs holds them back.
    auto later = cast::DeviceScanner::create("5C3F8D21");
    auto listeningLater = later->addListener(listener);
    later->startScan();
    later->stopScan();
    runUntilIdle();
    EXPECT_FALSE(later->hasDiscoveredDevices());
    // The same listener served both scanners, so a count still at 2 means the second one added
    // nothing.
    EXPECT_EQ(listener->online.size(), 2u);
}

}  // namespace

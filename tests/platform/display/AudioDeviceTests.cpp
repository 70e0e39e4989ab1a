// The media engine's sound through SDL's audio device. SDL's "disk" driver stands in for a sound card:
// it plays what is queued at a steady pace into a file, which the test reads back. Skipped where SDL
// has no such driver.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/AudioDevice.h"
#include "foundation/Log.h"

namespace {

constexpr int kRate = 48000;

class AudioDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = std::filesystem::temp_directory_path() /
                ("vantor-audio-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "5", 1);  // a 1024-frame buffer every 5 ms: about 4x real time
        std::string problem;
        device_ = display::AudioDevice::create(&problem);
        if (!device_) GTEST_SKIP() << problem;
        device_->start({kRate, 2});
        if (!device_->isOpen() || display::AudioDevice::driverName() != "disk") {
            device_.reset();
            GTEST_SKIP() << "SDL has no disk audio driver here";
        }
    }
    void TearDown() override {
        device_.reset();
        std::filesystem::remove(file_);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("SDL_DISKAUDIODELAY");
    }

    // A ramp the file can be searched for: left i, right -i (scaled).
    static std::vector<float> ramp(int frames, int from = 1) {
        std::vector<float> samples;
        for (int i = from; i < from + frames; ++i) {
            samples.push_back(float(i) / 1e5f);
            samples.push_back(-float(i) / 1e5f);
        }
        return samples;
    }
    // Until the device has played everything queued; the device runs on its own thread at its own
    // pace, so this waits for that event, bounded.
    bool drained() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device_->bufferedSeconds() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // What reached the "speaker": the left channel of the file, silence dropped.
    std::vector<float> played() {
        device_.reset();  // closes the file
        std::ifstream again(file_, std::ios::binary);
        std::vector<float> raw;
        float pair[2];
        while (again.read(reinterpret_cast<char*>(pair), sizeof pair))
            if (pair[0] != 0) raw.push_back(pair[0]);
        return raw;
    }

    std::filesystem::path file_;
    std::unique_ptr<display::AudioDevice> device_;
};

TEST_F(AudioDeviceTest, WhatIsWrittenIsPlayedInOrderAndPauseHoldsIt) {
    device_->setPaused(true);
    const auto first = ramp(4800);  // 0.1 s
    device_->write(first.data(), 4800);
    EXPECT_NEAR(device_->bufferedSeconds(), 0.1, 1e-6) << "held while paused";
    device_->setPaused(false);
    ASSERT_TRUE(drained());
    const auto samples = played();
    ASSERT_EQ(samples.size(), 4800u);
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], first[2 * i]) << i;
}

TEST_F(AudioDeviceTest, AFlushDropsWhatIsQueuedAndRateTwoPlaysEveryOtherFrame) {
    device_->setPaused(true);
    const auto dropped = ramp(4800, 100000);
    device_->write(dropped.data(), 4800);
    device_->flush();
    EXPECT_EQ(device_->bufferedSeconds(), 0) << "a seek drops what was queued";
    device_->setRate(2);
    const auto fast = ramp(4800);
    device_->write(fast.data(), 4800);
    EXPECT_NEAR(device_->bufferedSeconds(), 0.1, 1e-3) << "the same content in half the time";
    device_->setPaused(false);
    ASSERT_TRUE(drained());
    const auto samples = played();
    ASSERT_EQ(samples.size(), 2400u);
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_FLOAT_EQ(samples[i], fast[4 * i]) << i;
}

// A machine without a sound device, as ALSA meets it: a device name it does not know. What ALSA's own
// library says about it goes into the program's log; stderr, where the program's warning goes, has
// none of its lines.
TEST(AudioDeviceWithoutSoundTest, TheSoundLibrarysOwnLinesGoToTheLogNotToStderr) {
    struct Environment {
        Environment() {
            ::setenv("SDL_AUDIODRIVER", "alsa", 1);
            ::setenv("AUDIODEV", "vantor-no-such-device", 1);
        }
        ~Environment() {
            ::unsetenv("SDL_AUDIODRIVER");
            ::unsetenv("AUDIODEV");
        }
    } environment;
    const auto captured = std::filesystem::temp_directory_path() /
                          ("vantor-audio-stderr-" + std::to_string(::getpid()) + ".txt");
    fnd::LogCapture log;
    bool opened = true;
    std::string problem;
    {
        // stderr into a file while SDL's sound starts and fails.
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(saved, 0);
        ASSERT_GE(file, 0);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
        {
            auto device = display::AudioDevice::create(&problem);
            if (device) {
                device->start({kRate, 2});
                opened = device->isOpen();
            }
        }
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    std::ifstream in(captured);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(captured);
    if (!problem.empty()) GTEST_SKIP() << "SDL has no ALSA driver here: " << problem;
    EXPECT_FALSE(opened) << "no such device";
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_TRUE(log.contains("vantor-no-such-device")) << "ALSA's line in the log";
    EXPECT_TRUE(log.contains("no sound device")) << "the program's own warning";
}

}  // namespace

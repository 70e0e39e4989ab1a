// What `vantor app` says reaches a pipe as it is said: each line is flushed before the next thing is
// written, so a person or a script reading the output reads the sign-in, the profile choice and the
// playback in order and on time, not with the dump at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "app/program/Demo/AppRunnerTestSupport.h"
#include "app/shell/Root/ShellTestSupport.h"
#include "foundation/Clock.h"

namespace {

using namespace shelltest;

// An output that keeps what was written and how much of it had been flushed at each flush, as a pipe's
// reader would have had it.
class FlushRecorder : public std::streambuf {
  public:
    const std::string& text() const { return text_; }
    bool flushedAt(std::size_t at) const {
        return std::find(flushes_.begin(), flushes_.end(), at) != flushes_.end();
    }

    // The lines that a thing said after them found still unflushed: each line that begins "== " or
    // "snapshot " starts a new thing said (a notice, a screen's heading, a picture written).
    std::vector<std::string> heldBack() const {
        std::vector<std::string> held;
        std::size_t previous = std::string::npos;
        for (std::size_t at = 0; at < text_.size();) {
            if (text_.compare(at, 3, "== ") == 0 || text_.compare(at, 9, "snapshot ") == 0) {
                if (previous != std::string::npos && !flushedAt(at))
                    held.push_back(text_.substr(previous, text_.find('\n', previous) - previous));
                previous = at;
            }
            const auto end = text_.find('\n', at);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return held;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        flushes_.push_back(text_.size());
        return 0;
    }

  private:
    std::string text_;
    std::vector<std::size_t> flushes_;
};

class AppRunnerOutputTest : public ShellFixture {};

// The line held back is the one said before the next thing: a notice written without a flush shows
// here, whatever comes after it.
TEST_F(AppRunnerOutputTest, EachLineIsFlushedBeforeTheNextThingIsSaid) {
    // On the real clock, as the program: the engine decodes on a thread of its own.
    fnd::setCurrentClock(nullptr);
    FlushRecorder recorder;
    std::ostream out(&recorder);
    std::ostringstream err;
    const int status = demo::runApp(
        {"--exit-after", "120", "--user", "demo@example.com", "--password", "vantor-demo", "--open",
         "Movies/Film Archive/The Amber Harbour", "--play", "--snapshot", home() + "/shots"},
        out, err);
    const std::string& output = recorder.text();
    ASSERT_EQ(status, 0) << err.str() << output;
    ASSERT_TRUE(demotest::printedInOrder(
        output,
        {demotest::kSubmittedSignIn, "== choosing the main profile ==", "snapshot ",
         "== opened The Amber Harbour", "== pressing play ==", "== first picture ", "== playing from "}));
    const auto held = recorder.heldBack();
    std::string said;
    for (const auto& line : held) said += line + "\n";
    EXPECT_TRUE(held.empty()) << "not flushed before the next thing was said:\n" << said;
    EXPECT_TRUE(recorder.flushedAt(output.size())) << "the end waits for the exit";
}

}  // namespace

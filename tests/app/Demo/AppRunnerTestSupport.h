// `vantor app` run in-process for a test: on the real clock like the program, but ended as soon as what
// the test waits for holds, so a slow machine makes the run longer, never wrong.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"

namespace demotest {

// Give the run an `--exit-after` bound of its own; `done` ends it earlier, at the first look (every
// 50 ms of real time) where it holds.
inline int runAppUntil(const std::vector<std::string>& arguments, std::function<bool()> done,
                       std::ostringstream& out, std::ostringstream& err) {
    auto watch = fnd::Timer::scheduled(0.05, true, [done = std::move(done)](fnd::Timer& timer) {
        if (!done()) return;
        timer.invalidate();
        ui::Application::shared().terminate();
    });
    const int status = demo::runApp(arguments, out, err);
    watch->invalidate();
    return status;
}

// Ends the run once `text` is in its output.
inline int runAppUntilPrinted(const std::vector<std::string>& arguments, const std::string& text,
                              std::ostringstream& out, std::ostringstream& err) {
    return runAppUntil(
        arguments, [&out, text] { return out.str().find(text) != std::string::npos; }, out, err);
}

}  // namespace demotest

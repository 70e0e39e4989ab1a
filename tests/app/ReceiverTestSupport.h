// The cast receiver emulator in-process for the application's tests: the options it starts with
// against the test's back end, and what its application logs.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Receiver.h"

namespace vtest {

// What the receiver application said it did, a line at a time (its threads write, the test reads).
struct ReceiverLog {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    bool says(const std::string& text) const {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// A receiver on loopback, not announced, trusting the back end's test CA and logging into `log`; on
// the system clock unless the test gives it one.
inline vantor::receiver::Options receiverOptions(const std::string& stateDir,
                                                 const std::string& backendCaFile,
                                                 const std::shared_ptr<ReceiverLog>& log) {
    vantor::receiver::Options options;
    options.stateDir = stateDir;
    options.backendCaFile = backendCaFile;
    options.announce = false;
    options.log = [log](const std::string& line) {
        std::lock_guard lock(log->mutex);
        log->lines.push_back(line);
    };
    return options;
}

}  // namespace vtest

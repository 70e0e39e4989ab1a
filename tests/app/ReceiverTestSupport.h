// The cast receiver emulator in-process for the application's tests: the options it starts with
// against the test's back end, and what its application logs.
#pragma once

#include <algorithm>
#include <cstdlib>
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

// Starts `receiver` with `options` on a free port and names it to the application as the receiver
// it lists (VANTOR_CAST_RECEIVERS) and the roots it trusts (VANTOR_CAST_TRUST_ROOTS); what stood in
// the way, or empty.
inline std::string startListedReceiver(vantor::receiver::Receiver& receiver,
                                       const vantor::receiver::Options& options) {
    std::string error;
    if (!receiver.start(0, options, &error)) return error.empty() ? "the receiver did not start" : error;
    ::setenv("VANTOR_CAST_TRUST_ROOTS", receiver.trustRootFile().c_str(), 1);
    ::setenv("VANTOR_CAST_RECEIVERS", receiver.hostAndPort().c_str(), 1);
    return {};
}

}  // namespace vtest

// The cast receiver emulator in-process for the application's tests: the options it starts with
// against the test's back end, what its application logs, and the application's cast manager that
// finds it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GoogleCast/VLCastManager.h"
#include "Receiver.h"
#include "TestSupport.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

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

// A new receiver in `receiver`, started and listed so, on the test's manual clock and waking the main
// run loop whenever a message comes in.
inline std::string startListedReceiverOnTheTestClock(std::unique_ptr<vantor::receiver::Receiver>& receiver,
                                                     const std::string& stateDir,
                                                     const std::string& backendCaFile,
                                                     const std::shared_ptr<ReceiverLog>& log) {
    receiver = std::make_unique<vantor::receiver::Receiver>();
    auto options = receiverOptions(stateDir, backendCaFile, log);
    options.clock = [] { return fnd::currentClock().now(); };
    options.onMessage = [] { fnd::RunLoop::main().wakeUp(); };
    return startListedReceiver(*receiver, options);
}

// Stops a receiver started so (if any) and names it to the application no more.
inline void stopListedReceiver(std::unique_ptr<vantor::receiver::Receiver>& receiver) {
    if (!receiver) return;
    receiver->stop();
    receiver.reset();
    ::unsetenv("VANTOR_CAST_TRUST_ROOTS");
    ::unsetenv("VANTOR_CAST_RECEIVERS");
}

// The application's cast manager, scanning, once it has found a receiver or 10 s have passed (the
// caller checks devicesExist()).
inline std::shared_ptr<VLCastManager> scanningCastManager() {
    auto manager = VLCastManager::create();
    VLAppEnvironment::current().setCastManager(manager);
    manager->startScanning();
    fnd::RunLoop::main().runUntil([&] { return manager->devicesExist(); }, 10 * kRealTimeScale);
    return manager;
}

// Ends what such a manager started, its scanning and its connection, and lets it go.
inline void endCastManager(std::shared_ptr<VLCastManager>& manager) {
    if (!manager) return;
    manager->stopScanning();
    manager->cleanupDeviceConnection();
    manager.reset();
}

}  // namespace vtest

#pragma once
// The crash and error reporter. Once started, it stores non-fatal reports and a short record of a fatal
// end as JSON lines under <data folder>/crashes/; nothing goes over the network, and the key it is
// started with is never written anywhere.
//
//   svc::CrashReporter::sharedInstance()->startWithAPIKey(kCrashReporterKey);
//   svc::CrashReporter::sharedInstance()->reportNonFatal("Called addToWatchList when in kids mode", "??");
//
// Files:
//   crashes/nonfatal.jsonl  {"type":"nonfatal","time":t,"name":...,"reason":...,"userInfo":{...}}
//   crashes/fatal.jsonl     {"type":"fatal","time":t,"reason":"uncaught exception","exception":...,
//                            "what":...}  or  {"type":"fatal","time":t,"signal":"SIGSEGV"}
// The fatal record is written synchronously from the terminate handler, or from a signal handler for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that only uses write(2) on a descriptor opened at start
// (a signal's time is read from the system clock). The handler found before ours runs after the record
// is written. Stack overflows on threads other than the starting one cannot be recorded (the alternate
// signal stack belongs to that thread only).
//
// Thread-safe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "services/JsonLinesFile.h"

namespace svc {

class CrashRecorder;

class CrashReporter {
  public:
    static std::shared_ptr<CrashReporter> sharedInstance();

    // Starts reporting: opens the fatal record file and installs the fatal handlers (once per process).
    // An empty key starts nothing. Starting again re-opens the files under the current data folder.
    void startWithAPIKey(const std::string& key);
    bool isStarted() const;

    // Stored as one line; dropped (with a warning) before the reporter is started.
    void reportNonFatal(const std::string& name, const std::string& reason,
                        const fnd::Dictionary& userInfo = {});

    // Tests: stops the reporter and closes its files; the installed handlers then record nothing.
    void resetForTesting();

    CrashReporter();  // use sharedInstance()

  private:
    friend class CrashRecorder;
    static void onTerminate();

    mutable std::mutex mutex_;
    bool started_ = false;
    JsonLinesFile nonFatalFile_;
    std::vector<CrashRecorder*> recorders_;
};

// Records the non-fatal reports of the shared reporter while it is alive (tests). Each report is a
// dictionary with "type", "time", "name", "reason" and "userInfo", as in the file.
class CrashRecorder {
  public:
    CrashRecorder();
    ~CrashRecorder();
    CrashRecorder(const CrashRecorder&) = delete;
    CrashRecorder& operator=(const CrashRecorder&) = delete;

    std::vector<fnd::Value> reports() const;
    void clear();

  private:
    friend class CrashReporter;
    void record(const fnd::Value& report);

    mutable std::mutex mutex_;
    std::vector<fnd::Value> reports_;
};

}  // namespace svc

#pragma once
// An Xvfb of a test's own, for the window tests: started with the screen size asked for, its number
// read back from Xvfb itself, ended (SIGTERM, then waited for) when the object goes.
//
//   if (!vtest::xvfbInstalled()) GTEST_SKIP() << "no Xvfb";
//   std::string problem;
//   auto display = vtest::VirtualDisplay::start("1600x1000x24", &problem);
//   ::setenv("DISPLAY", display->name().c_str(), 1);

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace vtest {

class VirtualDisplay {
  public:
    // Nothing, with `problem`, when it does not start.
    static std::unique_ptr<VirtualDisplay> start(const std::string& screen, std::string* problem) {
        int fds[2];
        if (::pipe(fds) != 0) return nullptr;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            // -noreset: a test that closes its window and opens another finds the server up, not resetting
            // after its last client left.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            return nullptr;
        }
        auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid));
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c;
        while (::poll(&wait, 1, 15000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            *problem = "Xvfb did not start";
            return nullptr;
        }
        display->name_ = ":" + number;
        return display;
    }
    ~VirtualDisplay() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; }

  private:
    explicit VirtualDisplay(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    std::string name_;
};

inline bool xvfbInstalled() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (::access((folder + "/Xvfb").c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace vtest

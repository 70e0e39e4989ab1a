#pragma once
// An Xvfb of a test's own, for the window tests: started with the screen size asked for, its number
// read back from Xvfb itself, ended (SIGTERM, then waited for) when the object goes. A window manager
// may run on it (WindowManager).
//
//   if (!vtest::xvfbInstalled()) GTEST_SKIP() << "no Xvfb";
//   std::string problem;
//   auto display = vtest::VirtualDisplay::start("1600x1000x24", &problem);
//   ::setenv("DISPLAY", display->name().c_str(), 1);
//   auto manager = vtest::WindowManager::start(display->name(), &problem);   // windows get frames

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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

// A window manager (openbox) on a virtual display, for the tests of a framed window: waited for until
// it manages the display (its start-up command writes to a FIFO that is read with a bounded wait), and
// ended (SIGTERM, then waited for) when the object goes, before the display.
class WindowManager {
  public:
    // Nothing, with `problem`, when it does not start.
    static std::unique_ptr<WindowManager> start(const std::string& display, std::string* problem) {
        char folder[] = "/tmp/vantor-wm.XXXXXX";
        if (!::mkdtemp(folder)) {
            *problem = "no temporary folder for the window manager";
            return nullptr;
        }
        const std::string fifo = std::string(folder) + "/ready";
        // Opened for reading and writing: no hang-up is reported before openbox writes.
        int ready = ::mkfifo(fifo.c_str(), 0600) == 0 ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        pid_t pid = ready < 0 ? -1 : ::fork();
        if (pid == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string startup = "sh -c 'echo > " + fifo + "'";
            ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool started = false;
        if (pid > 0) {
            pollfd wait{ready, POLLIN, 0};
            started = ::poll(&wait, 1, 15000) > 0;
        }
        if (ready >= 0) ::close(ready);
        ::unlink(fifo.c_str());
        ::rmdir(folder);
        if (!started) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
            *problem = "openbox did not start";
            return nullptr;
        }
        return std::unique_ptr<WindowManager>(new WindowManager(pid));
    }
    ~WindowManager() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

  private:
    explicit WindowManager(pid_t pid) : pid_(pid) {}
    pid_t pid_;
};

// Whether a program of that name is on the PATH.
inline bool programInstalled(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

inline bool xvfbInstalled() {
    return programInstalled("Xvfb");
}

// A display of a suite's own for its windows: DISPLAY and SDL's video driver point the process at it.
// Nothing when Xvfb is missing or does not start; the tests then skip or fail, saying which.
inline std::unique_ptr<VirtualDisplay> startDisplayForWindows(const std::string& screen) {
    if (!xvfbInstalled()) return nullptr;
    std::string problem;
    auto display = VirtualDisplay::start(screen, &problem);
    if (display) {
        ::setenv("DISPLAY", display->name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    return display;
}

}  // namespace vtest

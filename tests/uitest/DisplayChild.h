#pragma once
// The test binary run again as a child process, on a display of the test's own that the test may end
// under it: what the X library does when its display goes (ending the process, or a call that never
// returns) is the whole process's, so the window under test lives in a child. The child runs the tests
// its filter names (written to skip unless they find `variable` set) and talks through two pipes: it
// reports with writes to reportFd(), and the parent's commands come to commandFd().
//
//   auto child = vtest::DisplayChild::spawn("LostChild.*", display->name(), "VANTOR_LOST_FD", &problem);
//   if (child->waitFor('+', 120)) {    // the child's window is up
//       display.reset();               // its server ended (and waited for)
//       child->markTime();
//       child->send('x');
//   }
//   auto end = child->finish(60);      // what it said, how and when it ended; killed if it hung
//
//   // in the child's test:
//   auto fds = vtest::DisplayChild::descriptors("VANTOR_LOST_FD");
//   if (!fds) GTEST_SKIP() << "runs only as the lost-display test's child";
//
// The child's environment is the parent's without its shard (it would run no test), display or video
// driver. Under ThreadSanitizer the child, and only it, passes over what the sanitizer says of the X
// library's mutexes: a loss met inside a guarded call (display/DisplayGuard.h) leaves the call from the
// I/O-error handler, with the library's locks as they stand (the display's taken, for good), and one met
// outside a guarded call has the library carry on (the connection's exit handler returns), where it lets
// go of the connection's lock before it calls that handler and again once it has returned.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace vtest {

class DisplayChild {
  public:
    using Steady = std::chrono::steady_clock;

    // How the child ended, and what it said after the first report the parent waited for.
    struct End {
        std::string said;
        bool ended = false;   // by itself, within the bound
        int exitStatus = -1;  // when it exited
        double secondsSinceMark = 0;
        std::string stderrText;
    };

    // In the child: its report and command descriptors, or nothing when the test runs on its own.
    static std::optional<std::pair<int, int>> descriptors(const char* variable) {
        const char* value = std::getenv(variable);
        if (!value) return std::nullopt;
        std::istringstream in(value);
        int report = -1, command = -1;
        char comma = 0;
        if (!(in >> report >> comma >> command) || comma != ',') return std::nullopt;
        return std::make_pair(report, command);
    }

    // Nothing, with `problem`, when the child does not start.
    static std::unique_ptr<DisplayChild> spawn(const std::string& filter, const std::string& display,
                                               const char* variable, std::string* problem) {
        auto child = std::unique_ptr<DisplayChild>(new DisplayChild);
        int report[2], command[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(command, O_CLOEXEC) != 0) {
            *problem = "no pipe";
            return nullptr;
        }
        child->report_ = report[0];
        child->command_ = command[1];
        char errPath[] = "/tmp/vantor-display-child.XXXXXX";
        const int errFile = ::mkstemp(errPath);
        if (errFile < 0) {
            *problem = "no file for the child's stderr";
            return nullptr;
        }
        ::close(errFile);
        child->errPath_ = errPath;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (!entry.starts_with("GTEST_SHARD_INDEX=") && !entry.starts_with("GTEST_TOTAL_SHARDS=") &&
                !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
                !entry.starts_with("SDL_VIDEODRIVER=") && !entry.starts_with("TSAN_OPTIONS="))
                env.emplace_back(entry);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back(std::string(variable) + "=" + std::to_string(report[1]) + "," +
                      std::to_string(command[0]));
        env.push_back("TSAN_OPTIONS=" + child->threadSanitizerOptions());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = "/proc/self/exe", filterArgument = "--gtest_filter=" + filter;
        char* argv[] = {exe.data(), filterArgument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's ends of the pipes, kept open across the exec under the same numbers.
        posix_spawn_file_actions_adddup2(&actions, report[1], report[1]);
        posix_spawn_file_actions_adddup2(&actions, command[0], command[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath, O_WRONLY | O_TRUNC, 0);
        const int spawned = ::posix_spawn(&child->pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        child->spawned_ = child->pid_;
        ::close(report[1]);
        ::close(command[0]);
        if (spawned != 0) {
            child->pid_ = 0;
            *problem = "the child did not start";
            return nullptr;
        }
        return child;
    }

    ~DisplayChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
        if (command_ >= 0) ::close(command_);
        if (!errPath_.empty()) ::unlink(errPath_.c_str());
        if (!suppressionsPath_.empty()) ::unlink(suppressionsPath_.c_str());
    }
    DisplayChild(const DisplayChild&) = delete;
    DisplayChild& operator=(const DisplayChild&) = delete;

    // Whether the child reports `expected` within `seconds`.
    bool waitFor(char expected, double seconds) {
        pollfd reading{report_, POLLIN, 0};
        char got = 0;
        return ::poll(&reading, 1, static_cast<int>(seconds * 1000)) > 0 && ::read(report_, &got, 1) == 1 &&
               got == expected;
    }
    bool send(char command) { return ::write(command_, &command, 1) == 1; }
    bool signal(int number) { return ::kill(pid_, number) == 0; }
    // The child's process id (also once it has ended).
    pid_t pid() const { return spawned_; }
    // From now on the child's end is timed.
    void markTime() { mark_ = Steady::now(); }

    // What the child says until it ends, within `seconds` of the mark (a bound a hang passes and a loaded
    // machine does not); a child still there then is killed.
    End finish(double seconds) {
        End end;
        pollfd reading{report_, POLLIN, 0};
        char buffer[512];
        while (secondsSinceMark() < seconds) {
            if (::poll(&reading, 1, 1000) <= 0) continue;
            const ssize_t got = ::read(report_, buffer, sizeof buffer);
            if (got <= 0) break;
            end.said.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        // Its pipe closes as it exits; its end may come a moment later.
        while (::waitpid(pid_, &status, WNOHANG) == 0 && secondsSinceMark() < seconds) ::poll(nullptr, 0, 20);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        } else {
            end.ended = true;
            end.secondsSinceMark = secondsSinceMark();
        }
        pid_ = 0;
        if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
        std::ifstream err(errPath_);
        end.stderrText.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
        return end;
    }

  private:
    DisplayChild() = default;

    double secondsSinceMark() const { return std::chrono::duration<double>(Steady::now() - mark_).count(); }

    // The parent's options, with its suppressions and the X library's double unlock.
    std::string threadSanitizerOptions() {
        std::string options, kept;
        if (const char* parent = std::getenv("TSAN_OPTIONS")) options = parent;
        std::string suppressions;
        std::istringstream fields(options);
        for (std::string field; std::getline(fields, field, ':');) {
            if (field.starts_with("suppressions="))
                suppressions = field.substr(std::string_view("suppressions=").size());
            else if (!field.empty())
                kept += field + ":";
        }
        char path[] = "/tmp/vantor-display-child-tsan.XXXXXX";
        const int file = ::mkstemp(path);
        if (file < 0) return options;
        ::close(file);
        suppressionsPath_ = path;
        std::ofstream out(suppressionsPath_);
        if (std::ifstream parents(suppressions); parents.is_open()) out << parents.rdbuf() << "\n";
        out.clear();  // an empty file fails the copy, not what follows
        out << "mutex:libX11.so.6\n";
        return kept + "suppressions=" + suppressionsPath_;
    }

    pid_t pid_ = 0;
    pid_t spawned_ = 0;
    int report_ = -1;
    int command_ = -1;
    std::string errPath_;
    std::string suppressionsPath_;
    Steady::time_point mark_ = Steady::now();
};

}  // namespace vtest

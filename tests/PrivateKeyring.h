#pragma once
// A keyring of its own for each test: the process's private D-Bus bus (nothing on it is started on
// demand; one per process, as GLib keeps one session-bus connection per process), and on it a new
// gnome-keyring-daemon for each test, serving the Secret Service with an empty login collection created
// and unlocked with a test password, its files in a temporary folder. They stop with the process.
//
//   auto& keyring = vtest::PrivateKeyring::shared();
//   if (!keyring.start()) GTEST_SKIP() << keyring.whyNot();
//   vtest::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().c_str());
//   sec::PasswordStore store(folder, sec::PasswordStore::KeyringOptions{});
//   auto item = keyring.item("vantorlumeno", "vantorLumenoDeviceToken");  // as secret-tool sees it
//
// Waits are for events (the bus's address, the service's name appearing, the daemon ending), each
// with a bound.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "security/PasswordStore.h"

namespace vtest {

// An environment variable set (or, with nullptr, unset) for a scope, then as it was. Set while no other
// thread of the test reads the environment.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (was_)
            ::setenv(name_, was_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> was_;
};

class PrivateKeyring {
  public:
    static PrivateKeyring& shared() {
        static PrivateKeyring keyring;
        return keyring;
    }
    ~PrivateKeyring() {
        stopDaemon();
        if (connection_) g_object_unref(connection_);
        stop(busPid_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // A new keyring daemon with nothing stored (the one running before stops). Says whether it serves.
    bool start() {
        stopDaemon();
        if (!whyNot_.empty()) return false;
        std::error_code ignored;
        std::filesystem::remove_all(daemonFolder(), ignored);
        std::filesystem::create_directories(daemonFolder() / "run");
        std::filesystem::permissions(daemonFolder() / "run", std::filesystem::perms::owner_all);
        startKeyring();
        return whyNot_.empty();
    }
    // Unlocks the login collection as the next log-in does: the daemon starts again over what it
    // stored, the test password unlocking it.
    bool unlock() {
        stopDaemon();
        if (!whyNot_.empty()) return false;
        startKeyring();
        return whyNot_.empty();
    }
    // The bus stays, with no Secret Service on it.
    void stopDaemon() {
        stop(keyringPid_);
        keyringPid_ = 0;
    }

    // Why no keyring runs, as a line for the skip.
    const std::string& whyNot() const { return whyNot_; }
    const std::string& busAddress() const { return address_; }
    // The keyring daemon's own files (its data and runtime folders) are under here.
    std::filesystem::path daemonFolder() const { return folder_ / "home"; }

    // Locks the default collection, as a screen lock would. Unlocking it again needs a prompt, which
    // nobody here can answer: the service reports it dismissed.
    bool lock() {
        GVariant* alias = call("ReadAlias", g_variant_new("(s)", "default"), "(o)");
        if (!alias) return false;
        const char* path = nullptr;
        g_variant_get(alias, "(&o)", &path);
        GVariantBuilder paths;
        g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
        g_variant_builder_add(&paths, "o", path);
        GVariant* locked = call("Lock", g_variant_new("(ao)", &paths), "(aoo)");
        g_variant_unref(alias);
        if (locked) g_variant_unref(locked);
        return locked != nullptr;
    }

    // How another client sees the keyring: secret-tool (libsecret-tools) lists the items of `service`
    // (their number), and one item's properties by name: "label", "secret", "schema",
    // "attribute.service", "attribute.account" (it prints the attributes apart from the rest, so one
    // item at a time).
    std::size_t count(const std::string& service) const {
        std::size_t items = 0;
        for (const auto& line : secretTool("search --all service '" + service + "' 2>/dev/null"))
            items += line.starts_with("[");
        return items;
    }
    std::map<std::string, std::string> item(const std::string& service, const std::string& account) const {
        std::map<std::string, std::string> properties;
        for (const auto& line : secretTool("search service '" + service + "' account '" + account + "' 2>&1"))
            if (auto at = line.find(" = "); at != std::string::npos)
                properties[line.substr(0, at)] = line.substr(at + 3);
        return properties;
    }

  private:
    static constexpr const char* kPassword = "vantor-test-keyring";
    static constexpr int kStartSeconds = 30;

    PrivateKeyring() {
        folder_ = std::filesystem::temp_directory_path() / ("vantor-keyring-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        startBus();
    }

    bool startBus() {
        const auto config = folder_ / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << folder_.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        const std::string configArgument = "--config-file=" + config.string();
        const char* argv[] = {"dbus-daemon", configArgument.c_str(), "--nofork", "--print-address=1",
                              nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<char**>(argv), nullptr,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                [](gpointer) { endWithTheTest(); }, nullptr, &busPid_, nullptr, &out, nullptr, &error))
            return fail("dbus-daemon cannot be started", error);
        // The address comes once the bus listens; nothing (the end of the pipe) when it cannot start.
        std::string line;
        char c = 0;
        while (::read(out, &c, 1) == 1 && c != '\n') line += c;
        ::close(out);
        if (line.empty()) return fail("dbus-daemon ended at its start", nullptr);
        address_ = line;
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        return connection_ || fail("the private bus cannot be reached", error);
    }

    void startKeyring() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        struct Wait {
            std::string owner;  // the name's owner, as last seen
            std::string before;
            bool ended = false;
            bool timedOut = false;
        } wait{lastOwner_, lastOwner_};
        // The name is the new daemon's once its owner is not the one stopped before.
        const guint watch = g_bus_watch_name_on_connection(
            connection_, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
                static_cast<Wait*>(data)->owner = owner;
            },
            nullptr, &wait, nullptr);
        if (runKeyringDaemon({"--foreground", "--unlock", "--components=secrets"}, &keyringPid_)) {
            GSource* ended = g_child_watch_source_new(keyringPid_);
            g_source_set_callback(ended, G_SOURCE_FUNC(+[](GPid, gint, gpointer data) {
                                      static_cast<Wait*>(data)->ended = true;
                                  }),
                                  &wait, nullptr);
            g_source_attach(ended, context);
            GSource* bound = g_timeout_source_new_seconds(kStartSeconds);
            g_source_set_callback(
                bound,
                +[](gpointer data) -> gboolean {
                    static_cast<Wait*>(data)->timedOut = true;
                    return G_SOURCE_REMOVE;
                },
                &wait, nullptr);
            g_source_attach(bound, context);
            const auto appeared = [&] { return !wait.owner.empty() && wait.owner != wait.before; };
            while (!appeared() && !wait.ended && !wait.timedOut) g_main_context_iteration(context, TRUE);
            g_source_destroy(bound);
            g_source_unref(bound);
            g_source_destroy(ended);
            g_source_unref(ended);
            lastOwner_ = wait.owner;
            if (wait.ended) {
                keyringPid_ = 0;  // reaped by the watch
                fail("gnome-keyring-daemon ended at its start (its output: " +
                         (daemonFolder() / "keyring.log").string() + ")",
                     nullptr);
            } else if (!appeared()) {
                fail("gnome-keyring-daemon did not take the Secret Service's name within " +
                         std::to_string(kStartSeconds) + " s",
                     nullptr);
            }
        }
        g_bus_unwatch_name(watch);
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Starts gnome-keyring-daemon with `arguments` in this keyring's environment, the test password on
    // its standard input.
    bool runKeyringDaemon(std::vector<const char*> arguments, GPid* pid) {
        const std::string home = daemonFolder().string();
        const std::vector<std::string> environment{
            "HOME=" + home,
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_CACHE_HOME=" + home + "/cache",
            "XDG_RUNTIME_DIR=" + home + "/run",
            "DBUS_SESSION_BUS_ADDRESS=" + address_,
            std::string("PATH=") + (g_getenv("PATH") ? g_getenv("PATH") : "")};
        std::vector<const char*> envp;
        for (const auto& entry : environment) envp.push_back(entry.c_str());
        envp.push_back(nullptr);
        std::vector<const char*> argv{"gnome-keyring-daemon"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(nullptr);
        const std::string log = (daemonFolder() / "keyring.log").string();
        GPid child = 0;
        int in = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<char**>(argv.data()), const_cast<char**>(envp.data()),
                GSpawnFlags(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD),
                [](gpointer path) {
                    endWithTheTest();
                    // Its warnings (no prompter to ask) go to a file, not into the test's output.
                    const int fd =
                        ::open(static_cast<const char*>(path), O_WRONLY | O_CREAT | O_APPEND, 0600);
                    if (fd >= 0) {
                        ::dup2(fd, STDOUT_FILENO);
                        ::dup2(fd, STDERR_FILENO);
                        ::close(fd);
                    }
                },
                const_cast<char*>(log.c_str()), &child, &in, nullptr, nullptr, &error))
            return fail("gnome-keyring-daemon cannot be started (scripts/bootstrap installs it)", error);
        const std::string password = kPassword;
        const bool written = ::write(in, password.data(), password.size()) == ssize_t(password.size());
        ::close(in);
        *pid = child;
        return written;
    }

    std::vector<std::string> secretTool(const std::string& arguments) const {
        const std::string command =
            "env DBUS_SESSION_BUS_ADDRESS='" + address_ + "' secret-tool " + arguments;
        std::vector<std::string> lines;
        FILE* out = ::popen(command.c_str(), "r");
        if (!out) return lines;
        char line[4096];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(std::move(text));
        }
        ::pclose(out);
        return lines;
    }

    GVariant* call(const char* method, GVariant* parameters, const char* replyType) {
        return g_dbus_connection_call_sync(connection_, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                           "org.freedesktop.Secret.Service", method, parameters,
                                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000,
                                           nullptr, nullptr);
    }

    bool fail(std::string why, GError* error) {
        if (error) {
            why += std::string(": ") + error->message;
            g_error_free(error);
        }
        if (whyNot_.empty()) whyNot_ = std::move(why);
        return false;
    }

    // In the child: a test that ends without its destructors (a crash, a sanitizer's halt) takes its
    // daemons with it.
    static void endWithTheTest() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

    static void stop(GPid pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    std::filesystem::path folder_;
    std::string address_;
    std::string whyNot_;
    GPid busPid_ = 0;
    GPid keyringPid_ = 0;
    GDBusConnection* connection_ = nullptr;
    std::string lastOwner_;
};

// For a test's scope, the shared password store on a new private keyring (the file store again after):
//
//   vtest::SharedStoreOnKeyring keyring;
//   if (!keyring.isRunning()) GTEST_SKIP() << keyring.whyNot();
class SharedStoreOnKeyring {
  public:
    SharedStoreOnKeyring() {
        if (!keyring_.start()) return;
        bus_.emplace("DBUS_SESSION_BUS_ADDRESS", keyring_.busAddress().c_str());
        reset();
    }
    ~SharedStoreOnKeyring() { sec::PasswordStore::resetSharedForTesting(); }
    SharedStoreOnKeyring(const SharedStoreOnKeyring&) = delete;
    SharedStoreOnKeyring& operator=(const SharedStoreOnKeyring&) = delete;

    bool isRunning() const { return bus_.has_value(); }
    std::string whyNot() const { return "no keyring daemon can run here: " + keyring_.whyNot(); }
    PrivateKeyring& keyring() { return keyring_; }
    // The shared store starts again on the keyring, as the next run of the program would.
    void reset() {
        sec::PasswordStore::KeyringOptions options;
        options.fileWhenUnavailable = false;
        sec::PasswordStore::resetSharedForTesting(options);
    }

  private:
    PrivateKeyring& keyring_ = PrivateKeyring::shared();
    std::optional<ScopedVariable> bus_;
};

}  // namespace vtest

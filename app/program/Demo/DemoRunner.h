#pragma once
// The `vantor` program: the data path of the client's start-up, headless. Tenant discovery, the
// shared back-end client on the host it names, sign-in (or the stored sign-in), the account and its
// home tenant, the root menu, then every root-menu folder paged in to its total (deeper with
// --depth), and finally the tenant, the country, the Family mode and the catalogue outline read back
// from the local store.
//
//   int status = demo::runDemo({"--user", "demo@example.com", "--password", secret}, std::cout, std::cerr);
//
// runDemo drives fnd::RunLoop::main() on the calling thread (which becomes the main thread) until the
// start-up is done or the timeout has passed (real time). A step that fails prints the text the client
// shows for it (maintenance, geo-block, wrong password, no network, ...) and ends the run with a
// non-zero status. The password is never printed or logged.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"

namespace fnd {
class Object;
}

namespace demo {

// The process exit status.
enum class DemoStatus : int {
    Ok = 0,
    ServiceUnavailable = 1,  // maintenance, geo-block, no network, an unusable reply
    Usage = 2,
    SignInFailed = 3,  // a refused sign-in, or no stored sign-in and no --user
    TimedOut = 4,
};

struct DemoOptions {
    std::optional<std::string> user;
    std::optional<std::string> password;
    int depth = 1;                // 1: the root menu's folders; 2: also the folders inside them
    double timeoutSeconds = 120;  // for the whole run
    bool showVersion = false;
    bool showHelp = false;
};

// Parses the arguments (without the program name). Nothing, with `problem` set, for bad ones; the
// problem names the option, never a value.
std::optional<DemoOptions> parseDemoOptions(const std::vector<std::string>& arguments, std::string* problem);
std::string demoUsage();

// The text the client shows for a failed start-up request: the maintenance or geo-block screen's for
// 1009 and 1005 (domain "com.vantorlumeno"), the client's own text for its "VLHTTPClient" errors (the
// sign-in texts), else the no-network text when the network is not reachable, the reply's user message
// when it carries one, or the generic text.
std::string userFacingMessage(const fnd::ErrorPtr& error, const std::shared_ptr<fnd::Object>& result);

// Runs the program; returns its exit status. `out` gets the results and the user-facing texts, `err`
// usage problems and the timeout.
int runDemo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace demo

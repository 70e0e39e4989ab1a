// vantor-receiver: a cast receiver emulator for the demo. Prints its address and trust root, and runs
// until interrupted.
//
//   vantor-receiver [--port N] [--state DIR] [--name "Living Room"] [--ca BACKEND_CA_PEM]

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Receiver.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv) {
    vantor::receiver::Options options;
    options.stateDir =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vantor-receiver";
    std::uint16_t port = 8009;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--port") {
            auto given = vantor::receiver::portFromText(argv[i + 1]);
            if (!given) {
                std::fprintf(stderr, "vantor-receiver: %s is not a port\n", argv[i + 1]);
                return 2;
            }
            port = *given;
        } else if (flag == "--state")
            options.stateDir = argv[i + 1];
        else if (flag == "--name")
            options.friendlyName = argv[i + 1];
        else if (flag == "--ca")
            options.backendCaFile = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: vantor-receiver [--port N] [--state DIR] [--name NAME] [--ca FILE]\n");
            return 2;
        }
    }
    // What the application does goes to stderr, a line at a time with the time of day.
    options.log = [](const std::string& line) {
        const std::time_t now = std::time(nullptr);
        char stamp[16];
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
        std::fprintf(stderr, "%s vantor-receiver: %s\n", stamp, line.c_str());
    };
    vantor::receiver::Receiver receiver;
    std::string error;
    if (!receiver.start(port, options, &error)) {
        std::fprintf(stderr, "vantor-receiver: %s\n", error.c_str());
        return 1;
    }
    std::printf("VANTOR_CAST_RECEIVERS=%s\nVANTOR_CAST_TRUST_ROOTS=%s\n", receiver.hostAndPort().c_str(),
                receiver.trustRootFile().c_str());
    std::fflush(stdout);
    std::signal(SIGPIPE, SIG_IGN);  // a sender gone mid-write is an error on that connection only
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested) pause();
    receiver.stop();
    return 0;
}

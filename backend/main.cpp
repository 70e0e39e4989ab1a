// vantor-backend: runs the local HTTPS stand-in for the service until interrupted.
//
//     vantor-backend --port 8443 --state /tmp/vantor-backend [--catalogue DIR] [--quiet]

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "Backend.h"

namespace {

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vantor-backend --port N --state DIR [--catalogue DIR] [--quiet]\n"
                 "  --port N          port on 127.0.0.1 (0: a free port)\n"
                 "  --state DIR       folder for the test CA, the server certificate and account state\n"
                 "  --catalogue DIR   catalogue folder (default: the sample catalogue of the source tree)\n"
                 "  --quiet           no line per request\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Empty until --port is read, so a missing port can be told from port 0, which asks for a free
    // one.
    std::optional<long> port;
    std::string stateDir;
    std::filesystem::path catalogueDir = vantor::backend::Server::defaultCatalogueDir();
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. The value is not inspected: "--state --quiet" makes "--quiet" the folder.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantor-backend: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            char* end = nullptr;
            const char* text = value();
            long n = std::strtol(text, &end, 10);
            // Refuses empty text, trailing characters ("80x") and values outside 0 to 65535.
            // strtol turns an overflow into the largest or smallest long, which the range check
            // catches too.
            if (!*text || *end || n < 0 || n > 65535) {
                std::fprintf(stderr, "vantor-backend: bad port %s\n", text);
                return 2;
            }
            port = n;
        } else if (arg == "--state") {
            stateDir = value();
        } else if (arg == "--catalogue") {
            catalogueDir = value();
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "vantor-backend: unknown argument %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (!port || stateDir.empty()) {
        usage(stderr);
        return 2;
    }

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a socket whose peer has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    vantor::backend::quietMediaLibraryLogs();
    vantor::backend::Server server;
    if (!quiet) server.setLogger([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::string error;
    // The cast loses nothing, as the port was held to 0 to 65535 when it was read.
    if (!server.start(uint16_t(*port), stateDir, catalogueDir, &error)) {
        std::fprintf(stderr, "vantor-backend: %s\n", error.c_str());
        return 1;
    }
    std::printf("vantor-backend listening on %s\n", server.baseURL().c_str());
    std::printf("VANTOR_DISCRIMINATOR_HOST=%s\n", server.hostAndPort().c_str());
    std::printf("VANTOR_CA_FILE=%s\n", server.caFile().c_str());
    // Standard output is block buffered when it is a pipe, so a process waiting for these lines
    // would not see them without the flush.
    std::fflush(stdout);

    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM is pending; either one leads to an
    // orderly stop and exit status 0.
    sigwait(&signals, &received);
    std::fprintf(stderr, "vantor-backend: %zu TLS handshakes (%zu resumed)\n", server.tlsHandshakes(),
                 server.tlsResumedHandshakes());
    server.stop();
    return 0;
}

#pragma once
// The transfer engine under every session: libcurl's multi interface on one network thread.
// TLS peer and host verification are always on; the trusted roots are the system's plus the PEM file
// named by VANTOR_CA_FILE. Plain http is allowed only to loopback hosts, redirects only to https, and
// reply bodies are bounded.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Error.h"
#include "net/Request.h"

namespace net {

struct TransferResult {
    fnd::ErrorPtr error;
    std::shared_ptr<const fnd::HTTPResponse> response;  // set when a reply head arrived
    std::string body;
    // Seconds from the transfer's start to the reply's first byte and to its end (a completed reply
    // only): the time a body took to arrive is the difference, without the server's time to answer.
    double firstByteSeconds = 0;
    double totalSeconds = 0;
};

class Transport {
  public:
    using Completion = std::function<void(TransferResult)>;

    static Transport& shared();

    // Starts a transfer; `done` runs exactly once, on the network thread.
    std::uint64_t start(const Request& request, Completion done);
    // Completes the transfer with the cancelled error (−999), once; a finished transfer is left alone.
    void cancel(std::uint64_t transferId);

    // The largest reply body accepted (default 64 MiB); larger replies fail with −1103.
    void setMaxBodySize(std::size_t bytes);
    std::size_t maxBodySize() const;

  private:
    struct Impl;
    Transport();
    ~Transport();
    std::unique_ptr<Impl> impl_;
};

// How much of a reply body to set aside from its announced length (negative: not announced): all of
// it up to a bound, whatever the header claims, and never more than the body limit.
std::size_t bodyReserve(std::int64_t announcedLength, std::size_t limit);

// Whether a host names this machine's loopback interface ("localhost", 127.0.0.0/8, "::1").
bool isLoopbackHost(std::string_view host);

// The platform's code for a refused plain-http request.
inline constexpr int kErrorAppTransportSecurityRequiresSecureConnection = -1022;
// The platform's code for a reply that redirected more often than a transfer follows.
inline constexpr int kErrorHTTPTooManyRedirects = -1007;

}  // namespace net

#pragma once
// The engine thread: every receiver connection's socket, TLS and framing run on it, so the main
// thread never waits on the network. Events are handed to the main thread with fnd::dispatchMain;
// after close() no further event of that connection is posted (tasks already posted still run, so
// owners drop stale ones by their own generation).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cast/detail/Wire.h"

namespace cast::detail {

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    std::string certificateName;  // checked against the TLS certificate (host name or address)
    std::string trustRootsPem;    // the only roots the TLS certificate may chain to
};

struct ConnectionEvents {
    std::function<void(std::string peerCertificateDer)> opened;  // TLS verified
    std::function<void(Frame)> received;
    std::function<void(std::string why)> closed;  // failed, broken or closed by the receiver
};

class Engine {
  public:
    // One engine for the process while anybody holds it.
    static std::shared_ptr<Engine> shared();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::uint64_t open(Endpoint endpoint, ConnectionEvents events);
    void send(std::uint64_t connection, const Frame& frame);
    // Writes what is queued, then closes; posts nothing more for the connection.
    void close(std::uint64_t connection);

    struct Impl;

  private:
    Engine();
    std::unique_ptr<Impl> impl_;
};

}  // namespace cast::detail

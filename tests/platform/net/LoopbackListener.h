#pragma once
// A listening socket on a free loopback port, for the small servers of the transport tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nettest {

// The socket, listening; its port in `port`.
inline int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    ::listen(fd, backlog);
    return fd;
}

}  // namespace nettest

#pragma once
// HTTPS on a loopback address with the test CA's certificate (the state folder's server.pem), answering
// every GET and POST on a thread of its own; it stops and joins it when destroyed.

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vtest {

class LoopbackHttpsServer {
  public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackHttpsServer(const std::filesystem::path& stateDir, const char* address, Answer answer)
        : https_((stateDir / "server.pem").c_str(), (stateDir / "server-key.pem").c_str()) {
        https_.Get(".*", answer);
        https_.Post(".*", answer);
        // One request a connection: a stopped server keeps no connection waiting.
        https_.set_keep_alive_max_count(1);
        port_ = https_.bind_to_any_port(address);
        // Bound and listening already: a request made before the thread accepts waits in the backlog.
        thread_ = std::thread([this] { https_.listen_after_bind(); });
    }
    ~LoopbackHttpsServer() {
        https_.stop();
        thread_.join();
    }
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    bool isValid() const { return https_.is_valid() && port_ > 0; }
    int port() const { return port_; }
    std::string origin(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_);
    }

  private:
    httplib::SSLServer https_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace vtest

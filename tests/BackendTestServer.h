#pragma once
// One in-process back end per test suite: HTTPS on a free loopback port, with its own test CA in a
// temporary state folder. End-to-end fixtures start it in SetUpTestSuite and stop it in
// TearDownTestSuite:
//
//   static void SetUpTestSuite() { server_ = vtest::startBackend("net", stateDir_); }
//   static void TearDownTestSuite() { vtest::stopBackend(server_, stateDir_); }

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Backend.h"

namespace vtest {

inline vantor::backend::Server* startBackend(const std::string& tag, std::filesystem::path& stateDir) {
    static int suites = 0;
    stateDir = std::filesystem::temp_directory_path() /
               ("vantor-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++suites));
    auto* server = new vantor::backend::Server();
    std::string error;
    if (!server->start(0, stateDir, vantor::backend::Server::defaultCatalogueDir(), &error))
        ADD_FAILURE() << "the back end did not start: " << error;
    return server;
}

inline void stopBackend(vantor::backend::Server*& server, const std::filesystem::path& stateDir) {
    if (server) server->stop();
    delete server;
    server = nullptr;
    std::filesystem::remove_all(stateDir);
}

}  // namespace vtest

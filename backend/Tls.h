#pragma once

// The test CA and the server certificate for 127.0.0.1 and localhost, kept in the state folder.

#include <filesystem>
#include <string>

#include "Backend.h"

namespace vantor::backend::tls {

struct Material {
    std::filesystem::path caFile;  // PEM of the CA certificate
    std::string certificatePem;    // server certificate
    std::string privateKeyPem;     // server key
};

// Reuses the CA and the server certificate from the folder when they are sound (parse, match, cover
// 127.0.0.1 and localhost, and are not about to expire); otherwise makes new ones (EC P-256).
bool prepare(const std::filesystem::path& stateDir, Material& out, std::string& error);

// Replaces the server certificate and key of `out` (prepared above) with a new one of the kind a
// client must refuse, also written to the folder ("wrong-host.pem", "expired.pem", "self-signed.pem").
bool mintRefused(const std::filesystem::path& stateDir, ServedCertificate kind, Material& out,
                 std::string& error);

}  // namespace vantor::backend::tls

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

// A certificate authority of its own or a certificate it issued, as PEM texts. The cast receiver
// emulator makes its trust root, device certificate and TLS certificate with these.
struct Issued {
    std::string certificatePem;
    std::string privateKeyPem;
};
bool makeAuthority(const std::string& commonName, Issued& out, std::string& error);
// `names` is a subjectAltName list ("IP:127.0.0.1,DNS:localhost").
bool issue(const Issued& authority, const std::string& commonName, const std::string& names, Issued& out,
           std::string& error);
// The same for a key the caller made (PEM), where the certificate must hold a key of another kind
// than EC P-256 (a cast device certificate holds an RSA key).
bool issue(const Issued& authority, const std::string& commonName, const std::string& names,
           const std::string& privateKeyPem, Issued& out, std::string& error);

}  // namespace vantor::backend::tls

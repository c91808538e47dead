/*
 * Reads the roots first and then the client pair, and returns at the first failure, so that a
 * caller gets either texts that passed their checks or an error. Fields left empty were neither
 * configured nor found.
 */
#include "node/node_tls_files.hpp"

#include <filesystem>

#include "crypto/pem.hpp"

namespace qel::node {
namespace {

// Debian's bundle of the roots the system trusts.
constexpr const char* kSystemRoots = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

Result<NodeTlsFiles> readNodeTlsFiles(const NodeTlsSettings& settings) {
  NodeTlsFiles out;
  std::string caFile = settings.caFile;
  std::error_code ec;
  // With the error code exists() does not throw, and a failed probe counts as no bundle. A
  // configured path is not probed, so its absence shows as a read error.
  if (caFile.empty() && std::filesystem::exists(kSystemRoots, ec)) caFile = kSystemRoots;
  if (!caFile.empty()) {
    const std::string role = "NodeCAFile";
    auto roots = crypto::readPemFile(caFile, role);
    if (!roots) return roots.error();
    if (Status certs = crypto::checkPemCertificates(roots->str(), role + " " + caFile); !certs)
      return certs.error();
    out.roots = roots->str();
  }

  // The two differ only when exactly one is set.
  if (settings.certFile.empty() != settings.keyFile.empty())
    return Error(
        "NodeCertFile and NodeKeyFile go together: set both for a client certificate, "
        "or neither");
  if (!settings.certFile.empty()) {
    auto cert = crypto::readPemFile(settings.certFile, "NodeCertFile");
    if (!cert) return cert.error();
    auto key = crypto::readPemFile(settings.keyFile, "NodeKeyFile");
    if (!key) return key.error();
    if (Status pair = crypto::checkPemKeyPair(cert->str(), "NodeCertFile " + settings.certFile,
                                              key->str(), "NodeKeyFile " + settings.keyFile);
        !pair)
      return pair.error();
    out.certChain = cert->str();
    // Moved last, after the pair check has read it, which spares another copy of the key.
    out.privateKey = std::move(key).value();
  }
  return out;
}

}  // namespace qel::node

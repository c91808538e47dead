/*
 * Turns the TLS settings into what a gRPC channel is built with. loadNodeCredentials runs first
 * and does the file reading and checking; channelCredentials and applyTo are then used for each
 * set of channels. Both take a null credentials pointer to mean plaintext.
 */
#include "node/credentials.hpp"

#include <filesystem>

#include "crypto/pem.hpp"

namespace qel::node {
namespace {

// Debian's bundle of the roots the system trusts.
constexpr const char* kSystemRoots = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

std::shared_ptr<grpc::ChannelCredentials> NodeCredentials::channelCredentials() const {
  return credentials ? credentials : grpc::InsecureChannelCredentials();
}

// The override belongs to TLS only, so a plaintext channel gets no such argument even if a name is
// set.
void NodeCredentials::applyTo(grpc::ChannelArguments& args) const {
  if (credentials && !serverName.empty())
    args.SetString(GRPC_SSL_TARGET_NAME_OVERRIDE_ARG, serverName);
}

Result<NodeCredentials> loadNodeCredentials(const NodeTlsSettings& settings) {
  NodeCredentials out;
  // Returns before any file is touched: with TLS off, the configured paths are not checked.
  if (!settings.enabled) return out;
  grpc::SslCredentialsOptions options;

  std::string caFile = settings.caFile;
  std::error_code ec;
  // The error_code form of exists gives false instead of throwing. With no file found,
  // pem_root_certs stays empty and gRPC uses its default roots.
  if (caFile.empty() && std::filesystem::exists(kSystemRoots, ec)) caFile = kSystemRoots;
  if (!caFile.empty()) {
    const std::string role = "NodeCAFile";
    auto roots = crypto::readPemFile(caFile, role);
    if (!roots) return roots.error();
    if (Status certs = crypto::checkPemCertificates(roots->str(), role + " " + caFile); !certs)
      return certs.error();
    options.pem_root_certs = roots->str();
  }

  // True when exactly one of the two is set, so testing certFile alone is enough below.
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
    options.pem_cert_chain = cert->str();
    options.pem_private_key = key->str();
  }
  out.credentials = grpc::SslCredentials(options);
  // gRPC keeps copies of its own; ours is wiped here.
  crypto::secureWipe(options.pem_private_key);
  out.serverName = settings.serverName;
  return out;
}

}  // namespace qel::node

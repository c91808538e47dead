#pragma once
// Transport security of the dev node's gRPC port, so that the service's
// TLS to its node can be tried on one machine: a server certificate, and
// optionally the roots that a client certificate must chain to.

#include <grpcpp/security/server_credentials.h>

#include <memory>
#include <string>

#include "common/result.hpp"

namespace qel::devnode {

struct DevNodeTls {
  std::string certFile;      // --tls-cert: PEM certificate (chain)
  std::string keyFile;       // --tls-key: its key
  std::string clientCaFile;  // --tls-client-ca: demand a client certificate from these roots

  bool enabled() const { return !certFile.empty() || !keyFile.empty() || !clientCaFile.empty(); }
};

// Plaintext when nothing is set; else the files read and checked, with an
// error that names the flag and the file.
Result<std::shared_ptr<grpc::ServerCredentials>> serverCredentials(const DevNodeTls& tls);

}  // namespace qel::devnode

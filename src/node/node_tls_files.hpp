#pragma once
// The PEM texts of the node connection's TLS settings, read and checked
// once for either client: NodeCAFile (else the system's roots, when
// present), and the client certificate with its key. A missing or
// unreadable file, one without a certificate, a certificate without its key
// (or the other way round) or a key that is not the certificate's is an
// error that names the file.

#include <string>

#include "common/result.hpp"
#include "crypto/wipe.hpp"
#include "node/credentials.hpp"

namespace qel::node {

struct NodeTlsFiles {
  std::string roots;  // PEM certificates; empty: none found (the library's own)
  std::string certChain;
  crypto::SecretText privateKey;
};

// Only with settings.enabled.
Result<NodeTlsFiles> readNodeTlsFiles(const NodeTlsSettings& settings);

}  // namespace qel::node

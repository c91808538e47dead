/*
 * Turns the node's TLS settings into what a gRPC channel is built with. Loading reads and checks
 * the files first, and disabled TLS yields the default result, whose null credentials later become
 * insecure channel credentials.
 */
#include "node/credentials.hpp"

#include "crypto/wipe.hpp"
#include "node/node_tls_files.hpp"

namespace qel::node {

std::shared_ptr<grpc::ChannelCredentials> NodeCredentials::channelCredentials() const {
  return credentials ? credentials : grpc::InsecureChannelCredentials();
}

void NodeCredentials::applyTo(grpc::ChannelArguments& args) const {
  // The override belongs to TLS alone; without it gRPC checks the certificate against the target's
  // host.
  if (credentials && !serverName.empty())
    args.SetString(GRPC_SSL_TARGET_NAME_OVERRIDE_ARG, serverName);
}

Result<NodeCredentials> loadNodeCredentials(const NodeTlsSettings& settings) {
  NodeCredentials out;
  if (!settings.enabled) return out;
  auto files = readNodeTlsFiles(settings);
  if (!files) return files.error();
  grpc::SslCredentialsOptions options;
  options.pem_root_certs = files->roots;
  options.pem_cert_chain = files->certChain;
  options.pem_private_key = files->privateKey.str();
  out.credentials = grpc::SslCredentials(options);
  // gRPC keeps copies of its own; ours is wiped here.
  crypto::secureWipe(options.pem_private_key);
  out.serverName = settings.serverName;
  return out;
}

}  // namespace qel::node

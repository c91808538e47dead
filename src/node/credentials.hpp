#pragma once
// Transport security of the connection to the chain node: plaintext (the
// default), TLS against the node's certificate, or mutual TLS with a client
// certificate of the service's own.

#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <memory>
#include <string>

#include "common/result.hpp"

namespace qel::node {

struct NodeTlsSettings {
  bool enabled = false;    // NodeTLS
  std::string caFile;      // NodeCAFile: PEM roots; empty: the system's
  std::string certFile;    // NodeCertFile: client certificate, for mutual TLS
  std::string keyFile;     // NodeKeyFile: its private key
  std::string serverName;  // NodeServerName: the name checked in the node's certificate
};

// What a channel is built with. The default is plaintext.
struct NodeCredentials {
  std::shared_ptr<grpc::ChannelCredentials> credentials;  // null: plaintext
  std::string serverName;                                 // empty: the target's host

  std::shared_ptr<grpc::ChannelCredentials> channelCredentials() const;
  // Sets the name override on the channel's arguments, when there is one.
  void applyTo(grpc::ChannelArguments& args) const;
};

// Reads and checks the files at once: a missing or unreadable file, a file
// that holds no certificate, a client certificate without its key (or the
// other way round) or a key that is not the certificate's is an error that
// names the file, before any dial.
Result<NodeCredentials> loadNodeCredentials(const NodeTlsSettings& settings);

}  // namespace qel::node

#pragma once
// How the service is reached and how it reaches its node: the plain and the
// HTTPS listener, form bodies on the transfer routes, and TLS to the node.
//
//   EnableHTTP = true          the plain listener on HTTPAddr:HTTPPort
//   EnableHTTPS = false        the TLS listener on HTTPSAddr:HTTPSPort
//   HTTPSAddr =                (default: HTTPAddr)
//   HTTPSPort = 10443
//   HTTPSCertFile = /etc/qel-wallet-api/tls/cert.pem     PEM, chain allowed
//   HTTPSKeyFile = /etc/qel-wallet-api/tls/key.pem
//   AcceptFormBody = false     POST forms on the two transfer routes
//   NodeTLS = false            TLS to the node, checked against NodeCAFile
//   NodeCAFile =               (default: the system's roots)
//   NodeCertFile =             client certificate, for mutual TLS,
//   NodeKeyFile =              and its key
//   NodeServerName =           the name checked in the node's certificate

#include <cstdint>
#include <string>

#include "api/http/tls_context.hpp"
#include "api/settings/config.hpp"
#include "common/result.hpp"
#include "node/credentials.hpp"

namespace qel::api {

struct TransportSettings {
  bool enableHttp = true;
  bool enableHttps = false;
  std::string httpsAddr;
  std::uint16_t httpsPort = 10443;
  TlsFiles httpsFiles;
  bool acceptFormBody = false;
  node::NodeTlsSettings node;
};

// Errors: a value that does not read, both listeners off, HTTPS on without
// its certificate or key file.
Result<TransportSettings> readTransportSettings(const Config& config);

}  // namespace qel::api

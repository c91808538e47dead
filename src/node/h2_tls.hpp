#pragma once
// The TLS context of the HTTP/2 node client, from the same settings as the
// gRPC client's (NodeTLS, NodeCAFile, NodeCertFile, NodeKeyFile): the
// node's certificate checked against NodeCAFile (else the system's roots),
// an optional client certificate, ALPN "h2". Files are checked as
// loadNodeCredentials checks them, with the same error texts.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/ssl/context.hpp>

#include <memory>

#include "common/result.hpp"
#include "node/credentials.hpp"

namespace qel::node {

// null when TLS is off.
Result<std::shared_ptr<boost::asio::ssl::context>> makeH2TlsContext(
    const NodeTlsSettings& settings);

}  // namespace qel::node

#pragma once
// One client connection: HTTP/1.1 requests read one after the other
// (keep-alive and pipelining), each answered in order through the route
// table, within the bounds of HttpLimits.

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "api/http/drain.hpp"
#include "api/http/limits.hpp"
#include "api/http/router.hpp"

namespace boost::asio::ssl {
class context;
}

namespace qel::api {

// Serves until the client closes, a limit is hit, an error occurs, or the
// drain closes it (api/http/drain.hpp). The socket's executor must not run
// two of its handlers at once: an io_context that one thread runs, the one
// whose connections `drain` belongs to. Throws nothing of its own.
boost::asio::awaitable<void> serveConnection(boost::asio::ip::tcp::socket socket,
                                             const Router& router,
                                             const HttpConnectionSettings& settings,
                                             ConnectionDrain& drain);

// The same over TLS: the handshake first, bounded by the request timeout,
// then the same requests with the same limits, and close_notify at the end.
// The handshake is registered in settings.handshakes while it lasts, as a
// wait the server has announced there when it accepted the connection.
// The connection keeps its context for its life (a reload does not touch it).
boost::asio::awaitable<void> serveTlsConnection(boost::asio::ip::tcp::socket socket,
                                                std::shared_ptr<boost::asio::ssl::context> tls,
                                                const Router& router,
                                                const HttpConnectionSettings& settings,
                                                ConnectionDrain& drain);

}  // namespace qel::api

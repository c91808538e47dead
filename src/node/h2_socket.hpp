#pragma once
// The byte stream under an HTTP/2 session: a TCP socket, or TLS on one.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <memory>
#include <optional>

namespace qel::node {

class H2Socket {
 public:
  using Tcp = boost::asio::ip::tcp;
  using Tls = boost::asio::ssl::stream<Tcp::socket>;

  explicit H2Socket(Tcp::socket socket) : plain_(std::move(socket)) {}
  explicit H2Socket(std::unique_ptr<Tls> tls) : tls_(std::move(tls)) {}

  template <class Buffers, class Handler>
  void asyncReadSome(const Buffers& buffers, Handler&& handler) {
    if (tls_)
      tls_->async_read_some(buffers, std::forward<Handler>(handler));
    else
      plain_->async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <class Buffers, class Handler>
  void asyncWrite(const Buffers& buffers, Handler&& handler) {
    if (tls_)
      boost::asio::async_write(*tls_, buffers, std::forward<Handler>(handler));
    else
      boost::asio::async_write(*plain_, buffers, std::forward<Handler>(handler));
  }

  // Ends the connection at once; reads and writes under way end with errors.
  void close() {
    boost::system::error_code ignored;
    Tcp::socket& socket = tls_ ? tls_->next_layer() : *plain_;
    socket.shutdown(Tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

 private:
  std::optional<Tcp::socket> plain_;
  std::unique_ptr<Tls> tls_;
};

}  // namespace qel::node

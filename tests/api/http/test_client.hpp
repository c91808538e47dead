#pragma once
// A plain blocking HTTP/1.1 client for the server tests: raw request bytes
// out, parsed responses in. Reads give up after 10 seconds so that a broken
// server fails a test instead of hanging it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Boost 1.74's Asio coroutines need <utility> first.
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace qel::api::test {

namespace http = boost::beast::http;
using Reply = http::response<http::string_body>;

class TestClient {
 public:
  explicit TestClient(std::uint16_t port) : socket_(context_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }

  void send(std::string_view raw) { boost::asio::write(socket_, boost::asio::buffer(raw)); }

  // Ends what the client sends; it still reads.
  void shutSending() {
    boost::system::error_code ignored;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  }

  // Gives up: the connection is reset, not closed in order (which would
  // only end the client's input as far as the server can tell).
  void resetConnection() {
    boost::system::error_code ignored;
    socket_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
  }

  // One response, or none when the server closed (or the read failed).
  std::optional<Reply> read(bool headOnly = false) {
    http::response_parser<http::string_body> parser;
    parser.skip(headOnly);
    parser.body_limit(16 * 1024 * 1024);
    boost::beast::error_code ec = boost::asio::error::timed_out;
    http::async_read(socket_, buffer_, parser,
                     [&](boost::beast::error_code e, std::size_t) { ec = e; });
    if (!finish()) return std::nullopt;
    if (ec) return std::nullopt;
    return parser.release();
  }

  std::optional<Reply> get(std::string_view target) {
    send("GET " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n\r\n");
    return read();
  }

  // True once the server has closed its side: a read gives end of stream.
  bool closedByServer() {
    if (buffer_.size() > 0) return false;
    char byte;
    boost::system::error_code ec;
    socket_.async_read_some(boost::asio::buffer(&byte, 1),
                            [&](boost::system::error_code e, std::size_t) { ec = e; });
    if (!finish()) return false;
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }

 private:
  // Runs the pending read; false when it did not end within the limit.
  bool finish() {
    context_.restart();
    context_.run_for(std::chrono::seconds(10));
    if (context_.stopped()) return true;
    boost::system::error_code ignored;
    socket_.cancel(ignored);
    context_.restart();
    context_.run();
    return false;
  }

  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

inline std::string getRequest(std::string_view target, std::string_view extraHeaders = {}) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extraHeaders) +
         "\r\n";
}

}  // namespace qel::api::test

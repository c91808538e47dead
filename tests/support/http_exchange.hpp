#pragma once
// One HTTP/1.1 request over a connected socket and the reply to it, read
// whole; the connection stays open for the next one (keep-alive).

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <string>
#include <utility>

namespace qel::test {

inline boost::beast::http::response<boost::beast::http::string_body> exchange(
    boost::asio::ip::tcp::socket& socket, boost::beast::http::verb verb, const std::string& target,
    std::string body = {}) {
  namespace http = boost::beast::http;
  http::request<http::string_body> request(verb, target, 11);
  request.set(http::field::host, "127.0.0.1");
  request.body() = std::move(body);
  request.prepare_payload();
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return response;
}

// The endpoint of a port on 127.0.0.1.
inline boost::asio::ip::tcp::endpoint loopback(std::uint16_t port) {
  return {boost::asio::ip::make_address("127.0.0.1"), port};
}

}  // namespace qel::test

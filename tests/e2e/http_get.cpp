/*
 * Performs a single GET over its own TCP connection, with helpers to look up a header field and to
 * escape a query value. Connect, write and read are chained callbacks on a local io_context: each
 * starts the next only on success, and otherwise leaves its error in one shared variable. Failures
 * come back as status 0 with the reason in the body.
 */
#include "http_get.hpp"

#include <cctype>

#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace qel::e2e {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// The target is sent as given, so callers escape parameter values with urlEncode first.
HttpReply httpGet(const std::string& host, std::uint16_t port, const std::string& target,
                  std::chrono::milliseconds bound) {
  boost::asio::io_context context;
  beast::tcp_stream stream(context);
  // 11 stands for HTTP/1.1.
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, host);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  beast::error_code failure;
  const auto read = [&](beast::error_code ec, std::size_t) { failure = ec; };
  const auto write = [&](beast::error_code ec, std::size_t) {
    if (ec)
      failure = ec;
    else
      http::async_read(stream, buffer, response, read);
  };
  try {
    // Asynchronous steps, so that the whole exchange runs within one expiry.
    stream.expires_after(bound);
    // This form of resolve throws on failure, which the catch below turns into a status 0 reply.
    stream.async_connect(tcp::resolver(context).resolve(host, std::to_string(port)),
                         [&](beast::error_code ec, const tcp::endpoint&) {
                           if (ec)
                             failure = ec;
                           else
                             http::async_write(stream, request, write);
                         });
    // Returns once no step is pending, so the locals captured by reference outlive the callbacks.
    context.run();
  } catch (const std::exception& e) {
    return {0, e.what(), {}};
  }
  if (failure) return {0, failure.message(), {}};
  beast::error_code ignored;
  // The server may have closed already, so an error here does not spoil a complete reply.
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  HttpReply reply{static_cast<int>(response.result_int()), response.body(), {}};
  for (const auto& field : response)
    reply.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return reply;
}

std::string HttpReply::field(std::string_view name) const {
  // With a repeated field the first one wins.
  for (const auto& [fieldName, value] : fields)
    if (beast::iequals(fieldName, beast::string_view(name.data(), name.size()))) return value;
  return {};
}

std::string urlEncode(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and the shifts below need 0 to 255.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: a space, 0x20, becomes "%20".
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

}  // namespace qel::e2e

#include "api/http/connection.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "api/http/date.hpp"
#include "api/http/dispatch.hpp"
#include "api/http/pages.hpp"
#include "crypto/wipe.hpp"

// GCC 12 pairs the operator new and the sized operator delete of Asio's
// coroutine frames wrongly when it inlines the frame of serveConnection, and
// reports -Wmismatched-new-delete for it (both come from the same
// awaitable_frame class; a false positive of its coroutine lowering).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace qel::api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::use_awaitable;

// Requests may carry private keys in their query: the memory that held a
// request (its head, its body, the raw bytes read) is wiped when it is freed.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    crypto::secureWipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
};

using RequestBody = http::basic_string_body<char, std::char_traits<char>, WipingAllocator<char>>;
using RequestParser = http::request_parser<RequestBody, WipingAllocator<char>>;
using ReadBuffer = beast::basic_flat_buffer<WipingAllocator<char>>;

// With nothing left to read in it, the whole storage of the buffer is
// writable space: wiped in place, and kept for the next request.
void wipeStorage(ReadBuffer& buffer) {
  const auto space = buffer.prepare(buffer.capacity());
  crypto::secureWipe(space.data(), space.size());
}

// After a refusal the client may still be sending; reading that for a
// moment lets the refusal arrive instead of a reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 1024 * 1024;

// How reading one request ended: with a request, with a refusal to answer
// before closing, or with nothing to answer (closed, reset, timed out).
struct ReadOutcome {
  enum Kind { Request, Refuse, Close } kind;
  unsigned status = 0;
};

// The refusal of a head beyond the bound: 431, or 414 when the request
// line alone is beyond it (not parsed, and no line end within the bound
// among the bytes waiting, which then begin with the request line).
ReadOutcome headTooLarge(const RequestParser& parser, const ReadBuffer& buffer, std::size_t bound) {
  const std::string_view waiting(static_cast<const char*>(buffer.data().data()),
                                 std::min(buffer.size(), bound));
  const bool lineComplete =
      !parser.get().target().empty() || waiting.find('\n') != std::string_view::npos;
  return {ReadOutcome::Refuse, lineComplete ? 431u : 414u};
}

ReadOutcome failedRead(const beast::error_code& ec, const RequestParser& parser,
                       const ReadBuffer& buffer, const HttpLimits& limits) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
    return headTooLarge(parser, buffer, limits.headBytes);
  if (ec == http::error::body_limit) return {ReadOutcome::Refuse, 413};
  if (ec == http::error::end_of_stream || ec == http::error::partial_message)
    return {ReadOutcome::Close};
  if (ec.category() == http::make_error_code(http::error::bad_method).category())
    return {ReadOutcome::Refuse, 400};
  return {ReadOutcome::Close};  // timeout, reset, closed socket
}

// Reads the head piece by piece, counting it against the bound (the parser
// on its own bounds only the part not yet parsed), then the body.
asio::awaitable<ReadOutcome> readRequest(beast::tcp_stream& stream, ReadBuffer& buffer,
                                         RequestParser& parser, const HttpLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(limits.headBytes));
  parser.body_limit(limits.bodyBytes);
  beast::error_code ec;
  std::size_t head = 0;
  while (!parser.is_header_done()) {
    head += co_await http::async_read_some(stream, buffer, parser,
                                           asio::redirect_error(use_awaitable, ec));
    if (ec) co_return failedRead(ec, parser, buffer, limits);
    if (head > limits.headBytes) co_return headTooLarge(parser, buffer, limits.headBytes);
  }
  if (!parser.is_done()) {
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return failedRead(ec, parser, buffer, limits);
  }
  co_return ReadOutcome{ReadOutcome::Request};
}

asio::awaitable<bool> writeReply(beast::tcp_stream& stream, HttpReply reply, unsigned version,
                                 bool keepAlive, bool headOnly, const HttpLimits& limits) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
  response.set(http::field::date, httpDate(std::chrono::system_clock::now()));
  if (reply.status == 405) response.set(http::field::allow, "GET");  // every route is a GET
  response.keep_alive(keepAlive);
  response.body() = std::move(reply.body);
  response.prepare_payload();
  beast::error_code ec;
  stream.expires_after(limits.writeTimeout);
  if (headOnly) {
    http::response_serializer<http::string_body> serializer{response};
    co_await http::async_write_header(stream, serializer, asio::redirect_error(use_awaitable, ec));
  } else {
    co_await http::async_write(stream, response, asio::redirect_error(use_awaitable, ec));
  }
  co_return !ec;
}

asio::awaitable<void> drain(beast::tcp_stream& stream) {
  beast::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  stream.expires_after(kDrainTime);
  char sink[4096];  // in the coroutine's frame, on the heap: what a client sends may be a key
  for (std::size_t total = 0; !ec && total < kDrainBytes;)
    total += co_await stream.async_read_some(asio::buffer(sink),
                                             asio::redirect_error(use_awaitable, ec));
  crypto::secureWipe(sink, sizeof sink);
}

}  // namespace

asio::awaitable<void> serveConnection(asio::ip::tcp::socket socket, const Router& router,
                                      const HttpConnectionSettings& settings) {
  const HttpLimits& limits = settings.limits;
  beast::tcp_stream stream(std::move(socket));
  ReadBuffer buffer(limits.headBytes + limits.bodyBytes + 8192);
  beast::error_code ec;
  for (;;) {
    if (buffer.size() == 0) {
      stream.expires_after(limits.idleTimeout);
      const std::size_t n = co_await stream.async_read_some(
          buffer.prepare(4096), asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      buffer.commit(n);
    }
    RequestParser parser;
    stream.expires_after(limits.requestTimeout);
    const ReadOutcome outcome = co_await readRequest(stream, buffer, parser, limits);
    if (outcome.kind == ReadOutcome::Refuse &&
        co_await writeReply(stream, errorPage(outcome.status), 11, false, false, limits))
      co_await drain(stream);
    if (outcome.kind != ReadOutcome::Request) co_return;
    const auto& request = parser.get();
    const auto target = request.target();
    HttpReply reply = co_await dispatchRequest(router, request.method(),
                                               {target.data(), target.size()}, settings.runMode);
    const bool keepAlive = request.keep_alive();
    // Read bytes wait in the buffer until overwritten; wipe them unless a
    // pipelined request is already waiting there.
    if (buffer.size() == 0) wipeStorage(buffer);
    const bool written = co_await writeReply(stream, std::move(reply), request.version(), keepAlive,
                                             request.method() == http::verb::head, limits);
    if (!written) co_return;
    if (!keepAlive) break;
  }
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

}  // namespace qel::api

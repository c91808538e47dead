#include "api/http/connection.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "api/http/access_log.hpp"
#include "api/http/date.hpp"
#include "api/http/dispatch.hpp"
#include "api/http/idle_connections.hpp"
#include "api/http/pages.hpp"
#include "api/http/peer_watch.hpp"
#include "api/http/request_id.hpp"
#include "api/http/transfer_coding.hpp"
#include "crypto/register_wipe.hpp"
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
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// The TCP stream below, plain or under TLS: its timer and its socket.
beast::tcp_stream& tcpOf(beast::tcp_stream& stream) {
  return stream;
}
beast::tcp_stream& tcpOf(TlsStream& stream) {
  return stream.next_layer();
}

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

// A request whose body length the parser and a proxy in front may read
// differently (api/http/transfer_coding.hpp).
// "address:port" of the peer; empty when the socket no longer has one.
std::string clientAddress(const asio::ip::tcp::socket& socket) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return {};
  const auto address = peer.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
         std::to_string(peer.port());
}

// A field's value; empty when the message has none.
template <class Message>
std::string_view fieldOf(const Message& message, const char* name) {
  const auto value = message[name];
  return {value.data(), value.size()};
}

bool bodyLengthInDoubt(const RequestParser& parser) {
  std::vector<std::string_view> values;
  const auto [first, last] = parser.get().base().equal_range(http::field::transfer_encoding);
  for (auto field = first; field != last; ++field)
    values.emplace_back(field->value().data(), field->value().size());
  return !acceptedTransferCoding(values);
}

// Reads the head piece by piece, counting it against the bound (the parser
// on its own bounds only the part not yet parsed), then the body.
template <class Stream>
asio::awaitable<ReadOutcome> readRequest(Stream& stream, ReadBuffer& buffer, RequestParser& parser,
                                         const HttpLimits& limits) {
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
  if (bodyLengthInDoubt(parser)) co_return ReadOutcome{ReadOutcome::Refuse, 400};
  if (!parser.is_done()) {
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return failedRead(ec, parser, buffer, limits);
  }
  co_return ReadOutcome{ReadOutcome::Request};
}

template <class Stream>
asio::awaitable<bool> writeReply(Stream& stream, HttpReply reply, unsigned version, bool keepAlive,
                                 bool headOnly, const HttpLimits& limits,
                                 std::string_view requestId) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
  response.set(http::field::date, httpDate(std::chrono::system_clock::now()));
  response.set(kRequestIdField, beast::string_view(requestId.data(), requestId.size()));
  for (const HeaderField& field : reply.headers) response.insert(field.name, field.value);
  if (reply.status == 405) response.set(http::field::allow, "GET");  // every route is a GET
  response.keep_alive(keepAlive);
  response.body() = std::move(reply.body);
  response.prepare_payload();
  beast::error_code ec;
  tcpOf(stream).expires_after(limits.writeTimeout);
  if (headOnly) {
    http::response_serializer<http::string_body> serializer{response};
    co_await http::async_write_header(stream, serializer, asio::redirect_error(use_awaitable, ec));
  } else {
    co_await http::async_write(stream, response, asio::redirect_error(use_awaitable, ec));
  }
  co_return !ec;
}

// Declared before everything a request holds: when those are gone, the
// thread's vector registers, where the C library's string routines leave
// copies of the bytes they moved (a key among them), are wiped too.
struct RegistersWipedAfterRequest {
  RegistersWipedAfterRequest() = default;
  RegistersWipedAfterRequest(const RegistersWipedAfterRequest&) = delete;
  RegistersWipedAfterRequest& operator=(const RegistersWipedAfterRequest&) = delete;
  ~RegistersWipedAfterRequest() { crypto::wipeVectorRegisters(); }
};

template <class Stream>
asio::awaitable<void> drainRefused(Stream& stream) {
  beast::error_code ec;
  tcpOf(stream).socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  tcpOf(stream).expires_after(kDrainTime);
  char sink[4096];  // in the coroutine's frame, on the heap: what a client sends may be a key
  for (std::size_t total = 0; !ec && total < kDrainBytes;)
    total += co_await stream.async_read_some(asio::buffer(sink),
                                             asio::redirect_error(use_awaitable, ec));
  crypto::secureWipe(sink, sizeof sink);
}

// A reply and its charge, and whether its client went while it was made.
struct WatchedReply {
  ChargedReply charged;
  bool clientGone = false;
};

// The request through the route table while the connection is watched: a
// client that goes meanwhile stops what the handler started for it.
template <class Stream>
asio::awaitable<WatchedReply> dispatchWatched(Stream& stream, const Router& router,
                                              http::verb method, std::string_view target,
                                              std::string_view runMode, BodyView body) {
  const PeerWatch watch(tcpOf(stream).socket());
  // Assigned, not braced: GCC 12 destroys a co_await's result twice in an
  // aggregate's initializer.
  WatchedReply out;
  out.charged = co_await dispatchCharged(router, method, target, runMode, body, watch.clientGone());
  out.clientGone = watch.clientGone().stop_requested();
  co_return out;
}

// Bytes of a request that have reached the socket but not been read yet.
bool requestWaiting(beast::tcp_stream& stream) {
  beast::error_code ec;
  return stream.socket().available(ec) > 0 && !ec;
}

// Under TLS also those the TLS layer has taken off the socket and not yet
// handed out: records read but not opened, or opened and not read. (Asio's
// TLS stream may hold more than the TLS layer takes at once, about 17 KB,
// in a buffer of its own that nothing can see; only a client that
// pipelines that much can lose a request to a drain.)
bool requestWaiting(TlsStream& stream) {
  SSL* const ssl = stream.native_handle();
  return SSL_has_pending(ssl) == 1 || SSL_pending(ssl) > 0 ||
         BIO_ctrl_pending(SSL_get_rbio(ssl)) > 0 || requestWaiting(stream.next_layer());
}

// Counts a request in its router's requests in flight from the moment it
// has been read until its reply is out, or its connection has gone.
class InFlight {
 public:
  explicit InFlight(const Router& router) : counter_(router.requestsInFlight()) {
    counter_->fetch_add(1, std::memory_order_relaxed);
  }
  ~InFlight() { counter_->fetch_sub(1, std::memory_order_relaxed); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::shared_ptr<std::atomic<std::int64_t>> counter_;
};

// Requests one after the other on a stream ready for them (for TLS: after
// the handshake), until the client closes, a limit is hit, an error occurs
// or the drain closes it; true when the connection may be closed in order
// (the last reply went out, or the drain found it idle).
template <class Stream>
asio::awaitable<bool> serveRequests(Stream& stream, const Router& router,
                                    const HttpConnectionSettings& settings, ConnectionDrain& drain,
                                    std::chrono::steady_clock::time_point accepted) {
  const HttpLimits& limits = settings.limits;
  ReadBuffer buffer(limits.headBytes + limits.bodyBytes + 8192);
  beast::error_code ec;
  // Only a connection that has had a reply is an idle keep-alive one; a
  // fresh one's first request may be on its way, so it makes room for a new
  // client only when none is idle (api/http/idle_connections.hpp).
  bool answered = false;
  for (;;) {
    if (buffer.size() == 0) {
      // While the server drains, only a request already on its way is read.
      if (drain.draining() && !requestWaiting(stream)) co_return true;
      const auto idleEnd = std::chrono::steady_clock::now() + limits.idleTimeout;
      tcpOf(stream).expires_at(answered ? idleEnd
                                        : std::min(idleEnd, accepted + limits.firstRequestTimeout));
      const IdleConnections::Wait idle(
          settings.idle, tcpOf(stream).get_executor(), [&stream] { tcpOf(stream).cancel(); },
          answered ? IdleConnections::Kind::betweenRequests
                   : IdleConnections::Kind::beforeFirstRequest);
      drain.idle(tcpOf(stream).socket());
      const std::size_t n = co_await stream.async_read_some(
          buffer.prepare(4096), asio::redirect_error(use_awaitable, ec));
      drain.busy(tcpOf(stream).socket());
      if (ec == asio::error::operation_aborted && drain.draining()) continue;
      if (ec) co_return false;
      buffer.commit(n);
    }
    const RegistersWipedAfterRequest wipeRegisters;
    RequestParser parser;
    tcpOf(stream).expires_after(limits.requestTimeout);
    const ReadOutcome outcome = co_await readRequest(stream, buffer, parser, limits);
    if (outcome.kind == ReadOutcome::Refuse &&
        co_await writeReply(
            stream, errorPage(outcome.status), 11, false, false, limits,
            requestIdFor(parser.is_header_done() ? fieldOf(parser.get(), kRequestIdField)
                                                 : std::string_view())))
      co_await drainRefused(stream);
    if (outcome.kind != ReadOutcome::Request) co_return false;
    const InFlight counted(router);
    const auto& request = parser.get();
    const auto started = std::chrono::steady_clock::now();
    const std::string requestId = requestIdFor(fieldOf(request, kRequestIdField));
    const auto target = request.target();
    const auto contentType = request[http::field::content_type];
    const BodyView body{{contentType.data(), contentType.size()}, request.body()};
    // The reply's charge to the budget is held until it went out.
    WatchedReply out = co_await dispatchWatched(
        stream, router, request.method(), {target.data(), target.size()}, settings.runMode, body);
    // Nobody reads the reply of a client that has gone, and a call cancelled
    // on its account may have made it up: it is not written.
    if (out.clientGone) co_return false;
    // A drain that began meanwhile closes the connection after this reply,
    // or after the pipelined requests already on their way behind it.
    const bool keepAlive =
        request.keep_alive() && (!drain.draining() || buffer.size() > 0 || requestWaiting(stream));
    // Read bytes wait in the buffer until overwritten; wipe them unless a
    // pipelined request is already waiting there.
    if (buffer.size() == 0) wipeStorage(buffer);
    // What the access log needs of the reply, before the reply moves out.
    HttpReply& reply = out.charged.reply;
    const unsigned status = reply.status;
    const std::size_t bytes = request.method() == http::verb::head ? 0 : reply.body.size();
    const std::string shownLabel(
        settings.accessLog != nullptr ? reply.label(settings.accessLog->shownLabel()) : "");
    const bool written =
        co_await writeReply(stream, std::move(reply), request.version(), keepAlive,
                            request.method() == http::verb::head, limits, requestId);
    if (settings.accessLog != nullptr) {
      const auto method = request.method_string();
      const Route* route = out.charged.route;
      settings.accessLog->write(AccessRecord{{method.data(), method.size()},
                                             route != nullptr ? route->path : "unmatched",
                                             status,
                                             bytes,
                                             std::chrono::steady_clock::now() - started,
                                             shownLabel,
                                             requestId,
                                             clientAddress(tcpOf(stream).socket())});
    }
    if (!written) co_return false;
    if (!keepAlive) co_return true;
    answered = true;
  }
}

void boundSendBuffer(asio::ip::tcp::socket& socket, const HttpLimits& limits) {
  if (limits.sendBufferBytes == 0) return;
  beast::error_code ec;  // a socket that refuses keeps the kernel's buffer
  socket.set_option(asio::socket_base::send_buffer_size(
                        static_cast<int>(std::min<std::size_t>(limits.sendBufferBytes, INT32_MAX))),
                    ec);
}

}  // namespace

asio::awaitable<void> serveConnection(asio::ip::tcp::socket socket, const Router& router,
                                      const HttpConnectionSettings& settings,
                                      ConnectionDrain& drain) {
  const auto accepted = std::chrono::steady_clock::now();
  boundSendBuffer(socket, settings.limits);
  beast::tcp_stream stream(std::move(socket));
  if (!co_await serveRequests(stream, router, settings, drain, accepted)) co_return;
  beast::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> serveTlsConnection(asio::ip::tcp::socket socket,
                                         std::shared_ptr<asio::ssl::context> tls,
                                         const Router& router,
                                         const HttpConnectionSettings& settings,
                                         ConnectionDrain& drain) {
  const auto accepted = std::chrono::steady_clock::now();
  boundSendBuffer(socket, settings.limits);
  TlsStream stream(beast::tcp_stream(std::move(socket)), *tls);
  beast::error_code ec;
  // The handshake counts as the head of the first request: a client that
  // does not finish it in time is closed.
  stream.next_layer().expires_after(
      std::min(settings.limits.requestTimeout, settings.limits.firstRequestTimeout));
  {
    // Counted among the handshakes under way, which the server bounds.
    const IdleConnections::Wait handshaking(
        settings.handshakes, tcpOf(stream).get_executor(), [&stream] { tcpOf(stream).cancel(); },
        IdleConnections::Kind::betweenRequests, /*announced=*/true);
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(use_awaitable, ec));
  }
  if (ec) co_return;
  if (!co_await serveRequests(stream, router, settings, drain, accepted)) co_return;
  // close_notify, then the end of the TCP stream; a client that never
  // answers its own close_notify is not waited for long.
  stream.next_layer().expires_after(kDrainTime);
  co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
  stream.next_layer().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

}  // namespace qel::api

#include "api/http/server.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "api/http/connection.hpp"
#include "api/http/idle_connections.hpp"
#include "api/http/recovery.hpp"
#include "api/log/log.hpp"

namespace qel::api {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Pause after a failed accept (out of descriptors, for instance), so the
// loop does not spin while the condition lasts.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
// At the connection bound with a client waiting and no idle connection
// closed: the pause before looking for one again.
constexpr auto kIdleRetryDelay = std::chrono::milliseconds(50);
// At the bound on TLS handshakes, the least a handshake has taken before a
// waiting client displaces it: one that a client on a slow link is still
// finishing is left alone.
constexpr auto kHandshakeGrace = std::chrono::seconds(1);
// At the connection bound, the least a connection that has sent nothing
// has waited before a waiting client displaces it: one accepted a moment
// ago may have its request on the way (on a loaded host it can sit unread
// for a while), and closing it would drop that request.
constexpr auto kFreshGrace = std::chrono::seconds(1);
// After this many connections at once, the memory freed once most of them
// have ended is given back to the system (the heap keeps it otherwise:
// 10,000 stalled TLS handshakes held some 700 MB after they closed).
constexpr std::size_t kBurstConnections = 512;

// Gives the heap's free memory back to the system.
void returnFreeMemory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

std::string hostPort(std::string_view host, std::uint16_t port) {
  std::string out(host);
  out.push_back(':');
  out.append(std::to_string(port));
  return out;
}

std::string endpointText(const tcp::endpoint& endpoint) {
  const std::string host = endpoint.address().to_string();
  return endpoint.address().is_v6() ? hostPort("[" + host + "]", endpoint.port())
                                    : hostPort(host, endpoint.port());
}

// One io_context per thread, each run by that thread alone: the first for
// the acceptor, the others for connections. A connection's handlers all run
// on the thread of its context, so they need no strand and hand no work to
// other threads; a handler busy for long holds back only the connections
// of its own thread, never the accepting of new ones.
std::vector<std::unique_ptr<asio::io_context>> threadContexts(unsigned count) {
  std::vector<std::unique_ptr<asio::io_context>> out;
  for (unsigned i = 0; i < count; ++i) out.push_back(std::make_unique<asio::io_context>(1));
  return out;
}

}  // namespace

unsigned defaultServerThreads() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
}

struct HttpServer::Impl {
  Impl(const Router& r, HttpServerOptions o)
      : router(r),
        options(std::move(o)),
        threadCount(options.threads != 0 ? options.threads : defaultServerThreads()),
        drains(threadCount),
        contexts(threadContexts(threadCount + 1)),
        settings{options.limits, options.runMode, &idleConnections, &handshakes,
                 options.accessLog.get()} {
    if (options.plain)
      listeners.push_back(
          std::make_unique<Listener>(*contexts.front(), options.address, options.port, nullptr));
    if (options.https)
      listeners.push_back(std::make_unique<Listener>(*contexts.front(), options.https->address,
                                                     options.https->port, options.https->contexts));
  }

  // One listening socket: plain when `tls` is null.
  struct Listener {
    Listener(asio::io_context& context, std::string a, std::uint16_t p,
             std::shared_ptr<TlsContextHolder> t)
        : acceptor(context),
          slotFreed(context),
          address(std::move(a)),
          port(p),
          tls(std::move(t)) {}
    tcp::acceptor acceptor;
    // Wakes the accept loop when it waits at limits.maxConnections.
    asio::steady_timer slotFreed;
    std::string address;
    std::uint16_t port;
    std::shared_ptr<TlsContextHolder> tls;
    std::uint16_t boundPort = 0;
  };

  using Executor = asio::io_context::executor_type;

  const Router& router;
  HttpServerOptions options;
  unsigned threadCount;  // for connections
  // Before the contexts: connections still in them leave it as they go.
  IdleConnections idleConnections;
  IdleConnections handshakes;  // the TLS handshakes under way
  // One per connection context, used on its thread. Before the contexts:
  // connections left in them when they go still count out of these.
  std::vector<ConnectionDrain> drains;
  std::vector<std::unique_ptr<asio::io_context>> contexts;  // accepting, then connections
  HttpConnectionSettings settings;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<asio::executor_work_guard<Executor>> keepRunning;
  std::vector<std::thread> threads;
  // The accept loops and the count of open connections live on the first
  // context.
  Executor acceptExecutor{contexts.front()->get_executor()};
  std::size_t openConnections = 0;
  std::size_t peakConnections = 0;  // since the heap was last trimmed
  std::size_t nextContext = 0;      // connections go to the contexts in turn
  // Set on the accept executor once the drain has begun and the last
  // connection has ended; the drain's caller waits for it.
  bool draining = false;
  std::mutex drainedMutex;
  std::condition_variable drainedChanged;
  bool drained = false;

  void markDrained() {
    {
      std::lock_guard lock(drainedMutex);
      drained = true;
    }
    drainedChanged.notify_all();
  }

  // On the accept executor: no new connections on any listener, and the
  // drain told to every connection thread.
  void beginDrain() {
    draining = true;
    for (const auto& listener : listeners) {
      boost::system::error_code ignored;
      listener->acceptor.close(ignored);
      listener->slotFreed.cancel();
    }
    for (unsigned i = 0; i < threadCount; ++i)
      asio::post(*contexts[1 + i], [drain = &drains[i]] { drain->begin(); });
    if (openConnections == 0) markDrained();
  }

  std::size_t requestsInFlight() const {
    const std::int64_t n = router.requestsInFlight()->load(std::memory_order_relaxed);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }

  // The endpoints to try, in order. All interfaces: IPv6 and IPv4 together,
  // or IPv4 alone where the host has no IPv6.
  Result<std::vector<tcp::endpoint>> endpoints(const Listener& listener) {
    const std::uint16_t port = listener.port;
    if (listener.address.empty())
      return std::vector<tcp::endpoint>{{tcp::v6(), port}, {tcp::v4(), port}};
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(listener.address, ec);
    if (!ec) return std::vector<tcp::endpoint>{{address, port}};
    tcp::resolver resolver(*contexts.front());
    const auto found =
        resolver.resolve(listener.address, std::to_string(port), tcp::resolver::passive, ec);
    if (ec) return Error("lookup " + listener.address + ": " + ec.message());
    std::vector<tcp::endpoint> out;
    for (const auto& entry : found) out.push_back(entry.endpoint());
    return out;
  }

  Status open(Listener& listener, const tcp::endpoint& endpoint) {
    tcp::acceptor& acceptor = listener.acceptor;
    boost::system::error_code ec;
    const auto fail = [&](std::string_view step) {
      boost::system::error_code ignored;
      acceptor.close(ignored);
      return Error("listen tcp " + hostPort(listener.address, listener.port) + ": " +
                   std::string(step) + ": " + ec.message());
    };
    if (acceptor.open(endpoint.protocol(), ec); ec) return fail("socket");
    if (endpoint.address().is_v6()) {
      // All interfaces means IPv4 too.
      if (endpoint.address().is_unspecified()) acceptor.set_option(asio::ip::v6_only(false), ec);
    }
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return fail("setsockopt");
    if (acceptor.bind(endpoint, ec); ec) return fail("bind");
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return fail("listen");
    listener.boundPort = acceptor.local_endpoint(ec).port();
    return okStatus();
  }

  Status openAny(Listener& listener) {
    auto candidates = endpoints(listener);
    if (!candidates) return candidates.error();
    std::optional<Error> first;
    for (const auto& endpoint : *candidates) {
      Status opened = open(listener, endpoint);
      if (opened) return opened;
      if (!first) first = opened.error();
    }
    return first
               ? *first
               : Error("listen tcp " + hostPort(listener.address, listener.port) + ": no address");
  }

  Status openAll() {
    for (const auto& listener : listeners) {
      if (Status opened = openAny(*listener); !opened) {
        for (const auto& other : listeners) {
          boost::system::error_code ignored;
          other->acceptor.close(ignored);
        }
        return opened;
      }
    }
    return okStatus();
  }

  bool atConnectionBound() const {
    return settings.limits.maxConnections != 0 && openConnections >= settings.limits.maxConnections;
  }

  bool atHandshakeBound(const Listener& listener) {
    return listener.tls && settings.limits.maxTlsHandshakes != 0 &&
           handshakes.size() >= settings.limits.maxTlsHandshakes;
  }

  bool atBound(const Listener& listener) {
    return atConnectionBound() || atHandshakeBound(listener);
  }

  // On the accept executor, when a connection has ended.
  void connectionEnded() {
    --openConnections;
    if (peakConnections >= kBurstConnections && openConnections <= peakConnections / 4) {
      returnFreeMemory();
      peakConnections = openConnections;
    }
    for (const auto& listener : listeners) listener->slotFreed.cancel();
    if (draining && openConnections == 0) markDrained();
  }

  asio::awaitable<void> serve(tcp::socket socket, const Listener& listener,
                              ConnectionDrain& drain) {
    if (listener.tls)
      return serveTlsConnection(std::move(socket), listener.tls->current(), router, settings,
                                drain);
    return serveConnection(std::move(socket), router, settings, drain);
  }

  // One loop per listener; the bound on connections counts them together.
  asio::awaitable<void> acceptLoop(Listener& listener) {
    tcp::acceptor& acceptor = listener.acceptor;
    asio::steady_timer pause(acceptExecutor);
    for (;;) {
      boost::system::error_code ec;
      while (atBound(listener)) {
        // A client waits: the connection idle longest makes room for it, or
        // at the bound on handshakes the oldest handshake.
        co_await acceptor.async_wait(tcp::acceptor::wait_read,
                                     asio::redirect_error(asio::use_awaitable, ec));
        if (!acceptor.is_open()) co_return;
        if (!atBound(listener)) break;
        if (atConnectionBound())
          idleConnections.closeOldest({}, kFreshGrace);
        else
          handshakes.closeOldest(kHandshakeGrace);
        // Woken when a connection ends; a connection that became busy
        // meanwhile, or none idle, tries again a moment later.
        listener.slotFreed.expires_after(kIdleRetryDelay);
        co_await listener.slotFreed.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (!acceptor.is_open()) co_return;
      }
      const std::size_t turn = nextContext++ % threadCount;
      tcp::socket socket(*contexts[1 + turn]);
      co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) {
        QEL_LOG(Error, withValue("accept:", ec.message()));
        pause.expires_after(kAcceptRetryDelay);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      const auto executor = socket.get_executor();
      ++openConnections;
      peakConnections = std::max(peakConnections, openConnections);
      if (listener.tls) handshakes.announce();  // counted before the next accept
      asio::co_spawn(executor, serve(std::move(socket), listener, drains[turn]),
                     [this](std::exception_ptr failure) {
                       if (failure)
                         QEL_LOG(Error,
                                 withValue("connection failed:", describeException(failure)));
                       asio::post(acceptExecutor, [this] { connectionEnded(); });
                     });
    }
  }

  void runThread(asio::io_context& context) {
    for (;;) {
      try {
        context.run();
        return;
      } catch (...) {
        QEL_LOG(Error, withValue("server thread:", describeException(std::current_exception())));
      }
    }
  }
};

HttpServer::HttpServer(const Router& router, HttpServerOptions options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {}

HttpServer::~HttpServer() {
  stop();
  wait();
}

Status HttpServer::start() {
  // Before the listeners open and the threads start: nothing else touches
  // the contexts yet, and no client finds the loops unprepared.
  if (const auto& prepare = impl_->options.prepareLoop)
    for (std::size_t i = 1; i < impl_->contexts.size(); ++i) prepare(*impl_->contexts[i]);
  if (Status opened = impl_->openAll(); !opened) {
    QEL_LOG(Critical, "ListenAndServe: " + opened.error().text());
    return opened;
  }
  for (const auto& listener : impl_->listeners) {
    boost::system::error_code ec;
    const auto local = listener->acceptor.local_endpoint(ec);
    QEL_LOG(Informational, listener->tls ? "HTTPS server running on https://" + endpointText(local)
                                         : "HTTP server running on http://" + endpointText(local));
    asio::co_spawn(
        impl_->acceptExecutor, impl_->acceptLoop(*listener), [](std::exception_ptr failure) {
          if (failure)
            QEL_LOG(Critical, withValue("accept loop failed:", describeException(failure)));
        });
  }
  impl_->threads.reserve(impl_->contexts.size());
  for (const auto& context : impl_->contexts) {
    impl_->keepRunning.push_back(asio::make_work_guard(*context));
    impl_->threads.emplace_back(
        [impl = impl_.get(), &context = *context] { impl->runThread(context); });
  }
  return okStatus();
}

void HttpServer::wait() {
  for (std::thread& thread : impl_->threads)
    if (thread.joinable()) thread.join();
  impl_->threads.clear();
}

void HttpServer::stop() {
  for (const auto& context : impl_->contexts) context->stop();
}

DrainOutcome HttpServer::drain(std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  DrainOutcome outcome;
  if (!impl.threads.empty()) {
    asio::post(impl.acceptExecutor, [&impl] { impl.beginDrain(); });
    std::unique_lock lock(impl.drainedMutex);
    outcome.complete = impl.drainedChanged.wait_for(lock, limit, [&impl] { return impl.drained; });
    if (!outcome.complete) outcome.requestsCut = impl.requestsInFlight();
  }
  stop();
  wait();
  return outcome;
}

std::uint16_t HttpServer::port() const {
  for (const auto& listener : impl_->listeners)
    if (!listener->tls) return listener->boundPort;
  return 0;
}

std::uint16_t HttpServer::httpsPort() const {
  for (const auto& listener : impl_->listeners)
    if (listener->tls) return listener->boundPort;
  return 0;
}

}  // namespace qel::api

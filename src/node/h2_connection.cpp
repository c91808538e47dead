/*
 * Keeps one node's connection on one event loop, moving between idle, connecting, ready and
 * backoff. A call goes to the live session, waits in waiting_ while an attempt runs, or normally
 * fails with the last cause during a backoff. attempt() races the connectOnce coroutine against a
 * timer; success leads to attached(), which hands the waiting calls to the new session, and
 * failure to failedAttempt(), which empties the queue and schedules a retry. The attempt's
 * callbacks hold weak pointers and an attempt number, so a result that comes after a timeout or
 * shutdown is dropped.
 */
#include "node/h2_connection.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qel::node {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

constexpr double kBackoffGrowth = 1.6;

bool isAddress(const std::string& host) {
  boost::system::error_code error;
  asio::ip::make_address(host, error);
  return !error;
}

// Checks the node's certificate against `name` (a host name or an address)
// and offers it as SNI when it is a name.
void checkPeerName(SSL* ssl, const std::string& name) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // An address is matched against the certificate's IP entries, and TLS does not allow one in SNI.
  if (isAddress(name)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
  } else {
    // A wildcard must fill a whole label: "*" is accepted as one, "node*" is not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    SSL_set_tlsext_host_name(ssl, name.c_str());
  }
}

// One connection attempt from start to a session, or the cause it failed.
struct AttemptResult {
  // Empty when every place failed; cause then tells of the last one tried.
  std::optional<H2Socket> socket;
  std::string cause;
};

// The socket of an attempt under way, for the time limit to close.
struct AttemptSocket {
  Tcp::socket* current = nullptr;
  // The socket for the first place when it is an address, opened as the
  // attempt starts (not a turn of the loop later).
  std::unique_ptr<Tcp::socket> opened;
  std::optional<Tcp::endpoint> openedFor;
  void close() {
    boost::system::error_code ignored;
    if (current != nullptr) current->close(ignored);
  }
};

// Tries the node's places in order and returns the first that connects and, with TLS, completes
// the handshake and agrees to h2. A failure at one place only records its cause and moves on, so
// one time limit covers all of them.
asio::awaitable<AttemptResult> connectOnce(asio::io_context& loop, const H2NodeAddress& node,
                                           const H2Options& options,
                                           std::shared_ptr<AttemptSocket> attempt) {
  auto plain = std::make_unique<Tcp::socket>(loop);
  boost::system::error_code error;
  std::string cause = "no address to connect to";
  for (const H2HostPort& place : node.places) {
    // True at most once, for the first place: the move empties opened, and later places go through
    // the resolver.
    if (attempt->opened) {
      plain = std::move(attempt->opened);
      attempt->current = plain.get();
      co_await plain->async_connect(*attempt->openedFor,
                                    asio::redirect_error(asio::use_awaitable, error));
    } else {
      Tcp::resolver resolver(loop);
      auto found = co_await resolver.async_resolve(
          place.host, place.port, asio::redirect_error(asio::use_awaitable, error));
      if (error) {
        cause = "cannot resolve " + place.host + ": " + error.message();
        continue;
      }
      *plain = Tcp::socket(loop);
      attempt->current = plain.get();
      co_await asio::async_connect(*plain, found, asio::redirect_error(asio::use_awaitable, error));
    }
    if (error) {
      cause = (error == asio::error::connection_refused ? "connection refused by "
                                                        : "cannot connect to ") +
              place.host + ":" + place.port +
              (error == asio::error::connection_refused ? "" : ": " + error.message());
      continue;
    }
    // A failure to set this option does not fail the attempt.
    plain->set_option(Tcp::no_delay(true), error);
    if (!options.tls) {
      attempt->current = nullptr;
      co_return AttemptResult{H2Socket(std::move(*plain)), {}};
    }

    auto tls = std::make_unique<H2Socket::Tls>(std::move(*plain), *options.tls);
    // The TLS stream has taken over the socket, so the time limit must now close the stream's
    // lower layer.
    attempt->current = &tls->next_layer();
    const std::string& name = options.serverName.empty() ? place.host : options.serverName;
    checkPeerName(tls->native_handle(), name);
    co_await tls->async_handshake(asio::ssl::stream_base::client,
                                  asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      cause = "TLS handshake with " + place.host + ":" + place.port + " failed: " + error.message();
      continue;
    }
    const unsigned char* protocol = nullptr;
    unsigned length = 0;
    SSL_get0_alpn_selected(tls->native_handle(), &protocol, &length);
    // Without an ALPN choice the length is 0, and the test ends before the null protocol pointer
    // is read.
    if (length != 2 || protocol[0] != 'h' || protocol[1] != '2') {
      cause = "the node at " + place.host + ":" + place.port + " did not agree to h2 (ALPN)";
      continue;
    }
    // The socket is about to belong to the result, so the time limit must no longer reach it.
    attempt->current = nullptr;
    co_return AttemptResult{H2Socket(std::move(tls)), {}};
  }
  attempt->current = nullptr;
  co_return AttemptResult{std::nullopt, cause};
}

}  // namespace

H2Connection::H2Connection(asio::io_context& loop, H2NodeAddress node,
                           std::shared_ptr<const H2Options> options,
                           std::atomic<std::uint64_t>* successes)
    : loop_(loop),
      node_(std::move(node)),
      options_(std::move(options)),
      successes_(successes),
      nextBackoff_(options_->initialReconnectBackoff),
      backoff_(loop) {}

// Starts connecting ahead of any call; in every state but idle it does nothing, so repeated calls
// are harmless.
void H2Connection::connect() {
  if (state_ == State::idle && !shutDown_) attempt();
}

// Needs at least one place in node_, because the first is read without a check.
void H2Connection::attempt() {
  state_ = State::connecting;
  // Names this attempt. A timeout, a shutdown or a newer attempt raises the counter, and a
  // callback holding an old number then knows it is out of date.
  const unsigned number = ++attemptNumber_;
  auto socket = std::make_shared<AttemptSocket>();
  if (const H2HostPort& first = node_.places.front(); isAddress(first.host)) {
    boost::system::error_code error;
    const Tcp::endpoint endpoint(asio::ip::make_address(first.host),
                                 static_cast<std::uint16_t>(std::stoul(first.port)));
    auto opened = std::make_unique<Tcp::socket>(loop_);
    opened->open(endpoint.protocol(), error);
    // If opening fails, nothing is kept and connectOnce takes the resolver path for this place
    // too.
    if (!error) {
      socket->current = opened.get();
      socket->opened = std::move(opened);
      socket->openedFor = endpoint;
    }
  }
  // An attempt that takes too long is given up: its socket closed.
  auto limit = std::make_shared<asio::steady_timer>(loop_, options_->connectTimeout);
  limit->async_wait([weak = weak_from_this(), number, socket](boost::system::error_code error) {
    const auto self = weak.lock();
    if (error || !self || self->attemptNumber_ != number || self->state_ != State::connecting)
      return;
    // Raised before the socket is closed, so that the coroutine's own end, which comes later, is
    // not counted as a second failure.
    ++self->attemptNumber_;
    socket->close();
    self->failedAttempt("connecting to " + self->node_.name + " timed out after " +
                        std::to_string(self->options_->connectTimeout.count()) + " ms");
  });
  asio::co_spawn(
      loop_, connectOnce(loop_, node_, *options_, socket),
      [weak = weak_from_this(), number, limit](std::exception_ptr failure, AttemptResult result) {
        limit->cancel();
        const auto self = weak.lock();
        // A late attempt may still have connected; its socket is closed here because no session
        // will own it.
        if (!self || self->attemptNumber_ != number || self->shutDown_) {
          if (result.socket) result.socket->close();
          return;
        }
        if (failure) return self->failedAttempt("connecting to " + self->node_.name + " failed");
        if (!result.socket) return self->failedAttempt(result.cause);
        H2Session::Events events;
        events.closed = [weak](H2Session& session, const std::string& cause) {
          if (const auto owner = weak.lock()) owner->sessionClosed(session, cause);
        };
        events.goingAway = [weak](H2Session& session) {
          const auto owner = weak.lock();
          // Only the current session may move the connection to idle; a notice from one already
          // replaced changes nothing.
          if (!owner || owner->session_.get() != &session) return;
          // Its streams finish there; the next call makes a new connection
          // (a node going down says GOAWAY first: trying at once would only
          // meet its closed port and a backoff).
          owner->draining_.insert(std::move(owner->session_));
          owner->session_.reset();
          owner->state_ = State::idle;
        };
        auto session =
            std::make_shared<H2Session>(self->loop_.get_executor(), std::move(*result.socket),
                                        self->node_.authority, self->options_, std::move(events));
        self->attached(std::move(session));
      });
}

void H2Connection::attached(std::shared_ptr<H2Session> session) {
  session_ = std::move(session);
  // Started before any waiting call is submitted to it.
  session_->start();
  // Tells the connections of other loops that share this counter that the node can be reached,
  // which lets them cut their backoff short.
  if (successes_ != nullptr) successes_->fetch_add(1, std::memory_order_relaxed);
  nextBackoff_ = options_->initialReconnectBackoff;
  lastError_.clear();
  state_ = State::ready;
  // The queue is emptied first, so that calls added while these are submitted go into a fresh one.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& call : waiting) {
    if (call->finished()) continue;
    // The session can be lost partway through this loop, so it is tested for each call.
    if (!session_ || !session_->submit(call))
      failLater(call, {grpc_code::unavailable, "the connection to " + node_.name + " was lost"});
  }
}

void H2Connection::failedAttempt(const std::string& cause) {
  lastError_ = cause;
  // Remembers how many connections had been made by now. If it reads 3 here and another loop then
  // connects, call() finds 4 and tries at once.
  if (successes_ != nullptr) successesSeen_ = successes_->load(std::memory_order_relaxed);
  state_ = State::backoff;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& call : waiting) {
    // With onUnreached set, the unsent call is handed back and may go to another node; otherwise
    // it ends here.
    if (onUnreached)
      onUnreached(call, {grpc_code::unavailable, cause});
    else
      call->finish({grpc_code::unavailable, cause});
  }
  backoff_.expires_after(nextBackoff_);
  // The wait just set uses the old value; the next grows by 1.6 up to the maximum. Starting from
  // 1000 ms, the waits are 1000, 1600 and 2560 ms, until attached() resets them.
  nextBackoff_ = std::min(options_->maxReconnectBackoff,
                          std::chrono::milliseconds(static_cast<long long>(
                              static_cast<double>(nextBackoff_.count()) * kBackoffGrowth)));
  backoff_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
    const auto self = weak.lock();
    // The state is tested as well because cancelling cannot recall a handler already queued, and
    // call() may have begun an attempt meanwhile.
    if (error || !self || self->shutDown_ || self->state_ != State::backoff) return;
    self->attempt();
  });
}

void H2Connection::sessionClosed(H2Session& session, const std::string& cause) {
  // A draining session was already replaced as the current one, so its end only drops the
  // reference and leaves the state alone.
  for (auto it = draining_.begin(); it != draining_.end(); ++it) {
    if (it->get() == &session) {
      draining_.erase(it);
      return;
    }
  }
  if (session_.get() != &session) return;
  // Read before the reset below, which may destroy the session.
  const bool heard = session.heardFromNode();
  session_.reset();
  if (shutDown_) return;
  // A session that served leaves the connection idle: the next call makes
  // a new one (and waits for it), as gRPC's channels do. One that ended
  // before the node said anything counts as a failed attempt, so that a
  // port that takes and drops connections is not tried in a tight loop.
  if (!heard) return failedAttempt(cause);
  state_ = State::idle;
}

// Ends the call on a later turn of the loop, so its callbacks do not run inside the code that is
// still handing it over.
void H2Connection::failLater(const std::shared_ptr<H2Call>& call, GrpcStatus status) {
  asio::post(loop_,
             [call, status = std::move(status)]() mutable { call->finish(std::move(status)); });
}

// True only if the call was still waiting here; false means it was never queued or has already
// left the queue.
bool H2Connection::forget(const std::shared_ptr<H2Call>& call) {
  const auto found = std::find(waiting_.begin(), waiting_.end(), call);
  if (found == waiting_.end()) return false;
  waiting_.erase(found);
  return true;
}

// Either passes the call to the session, queues it, or posts its failure; it does not finish the
// call before returning on the failure paths here.
void H2Connection::call(const std::shared_ptr<H2Call>& call) {
  if (shutDown_) return failLater(call, {grpc_code::unavailable, "the client is stopping"});
  // Another loop reached the node since this one's last attempt failed: the
  // node is back, so try now rather than fail the call on an old cause.
  if (state_ == State::backoff && successes_ != nullptr &&
      successes_->load(std::memory_order_relaxed) != successesSeen_) {
    backoff_.cancel();
    waiting_.push_back(call);
    attempt();
    return;
  }
  switch (state_) {
    case State::ready:
      if (session_ && session_->submit(call)) return;
      // The session went away under us: wait for the next.
      waiting_.push_back(call);
      attempt();
      return;
    case State::idle:
      waiting_.push_back(call);
      attempt();
      return;
    case State::connecting:
      waiting_.push_back(call);
      return;
    case State::backoff:
      return failLater(call, {grpc_code::unavailable, lastError_});
  }
}

void H2Connection::shutdown() {
  // Set before the sessions are abandoned, so that a close reported from there starts no backoff.
  shutDown_ = true;
  // Makes the result of an attempt under way out of date; a socket it still brings is closed on
  // arrival.
  ++attemptNumber_;
  backoff_.cancel();
  waiting_.clear();
  if (session_) session_->abandon();
  for (const auto& session : draining_) session->abandon();
  draining_.clear();
  session_.reset();
}

}  // namespace qel::node

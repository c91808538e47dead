/*
 * Takes each call of one loop from its arrival to a connection, and ends it there on deadline or
 * cancellation. A call first gets its timer and cancel handler, then route picks a node and send
 * passes it to that node's connection. A connection that fails before sending hands the call back
 * through unreached, which routes it again. What becomes of calls flows back through report to the
 * node choice shared by the loops, which is used only when there are several nodes.
 */
#include "node/h2_node_set.hpp"

#include <boost/asio/post.hpp>

namespace qel::node {
namespace {

const GrpcStatus kDeadlineExceeded{grpc_code::deadlineExceeded, "Deadline Exceeded"};
const GrpcStatus kCancelled{grpc_code::cancelled, "CANCELLED"};

}  // namespace

H2NodeSet::H2NodeSet(boost::asio::io_context& loop, std::shared_ptr<const H2Config> config)
    : loop_(loop), config_(std::move(config)) {
  const std::vector<H2NodeAddress>& nodes = config_->nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Connections, nodes and success counters share one index, so connection i counts into the
    // counter of node i.
    connections_.push_back(std::make_shared<H2Connection>(
        loop, nodes[i], config_->options,
        config_->successes == nullptr ? nullptr : &config_->successes[i]));
    if (nodes.size() > 1)
      connections_.back()->onUnreached = [this, i](const std::shared_ptr<H2Call>& call,
                                                   GrpcStatus status) {
        // The handler holds a bare pointer to this set, so shutdown has to clear it before the set
        // goes.
        unreached(call, i, std::move(status));
      };
  }
}

H2NodeSet::~H2NodeSet() {
  shutdown();
}

void H2NodeSet::call(const std::shared_ptr<H2Call>& call) {
  if (connections_.empty()) {
    failLater(call, {grpc_code::unavailable, "no node is named (hostHttp_mit_qel is empty)"});
    return;
  }
  // Weak pointers keep the timer and the cancel handler from extending any lifetime; onCancel is
  // stored in the call itself, so a strong pointer to it would be a cycle.
  const std::weak_ptr<H2NodeSet> self = weak_from_this();
  if (call->deadline) {
    if (*call->deadline <= std::chrono::steady_clock::now())
      return failLater(call, kDeadlineExceeded);
    call->timer.expires_at(*call->deadline);
    call->timer.async_wait([weak = std::weak_ptr(call), self](boost::system::error_code error) {
      const auto target = weak.lock();
      const auto owner = self.lock();
      if (!error && target && owner) owner->abort(target, kDeadlineExceeded);
    });
  }
  call->onCancel = [weak = std::weak_ptr(call), self] {
    const auto target = weak.lock();
    const auto owner = self.lock();
    if (target && owner) owner->abort(target, kCancelled);
  };
  connectAll();
  route(call);
}

void H2NodeSet::route(const std::shared_ptr<H2Call>& call) {
  const std::size_t count = connections_.size();
  if (call->pinned) {
    if (*call->pinned >= count)
      return failLater(call, {grpc_code::unavailable, "no such node in the target"});
    return send(call, *call->pinned);
  }
  if (count == 1) return connections_.front()->call(call);
  NodeChoice& choice = *config_->choice;
  // Each node in backoff is reported unavailable so that the choice can give another. With three
  // nodes all in backoff, up to three picks are passed by; the pick after the loop is then sent
  // whatever its state, and that connection decides whether the call waits or fails.
  for (std::size_t tries = 0; tries < count; ++tries) {
    const std::optional<std::size_t> node = choice.pick(call->kind);
    if (!node) break;
    if (connections_[*node]->state() != H2Connection::State::backoff) return send(call, *node);
    // This loop cannot reach it now: it is down without a call sent.
    report(*node, grpc_code::unavailable);
  }
  const std::optional<std::size_t> node = choice.pick(call->kind);
  if (!node) return failLater(call, {grpc_code::unavailable, "no node is serving"});
  send(call, *node);
}

void H2NodeSet::send(const std::shared_ptr<H2Call>& call, std::size_t node) {
  // Counts how often the call was handed to a connection, which is what limits rerouting in
  // unreached.
  ++call->routes;
  if (connections_.size() > 1)
    call->onEnd = [self = weak_from_this(), node](const GrpcStatus& status) {
      if (const auto owner = self.lock()) owner->report(node, status.code);
    };
  connections_[node]->call(call);
}

void H2NodeSet::unreached(const std::shared_ptr<H2Call>& call, std::size_t node,
                          GrpcStatus status) {
  if (call->finished()) return;
  // Never sent: it may go on to another node, as many times as there are
  // nodes, each reached node first marked down.
  call->onEnd = nullptr;
  // Reported here because the handler that would have told of this node was just dropped.
  report(node, grpc_code::unavailable);
  // With three nodes, the first and second failures route again and the third, at routes 3, ends
  // the call. A pinned call never moves to another node.
  if (!call->pinned && call->routes < connections_.size()) return route(call);
  call->finish(std::move(status));
}

void H2NodeSet::report(std::size_t node, int code) const {
  // Listeners hear only when the choice returns a code, and they get that code, not the one
  // reported.
  const std::optional<int> told = config_->choice->reportCode(node, code);
  if (told && config_->changed) config_->changed(node, *told);
}

void H2NodeSet::failLater(const std::shared_ptr<H2Call>& call, GrpcStatus status) {
  boost::asio::post(
      loop_, [call, status = std::move(status)]() mutable { call->finish(std::move(status)); });
}

void H2NodeSet::abort(const std::shared_ptr<H2Call>& call, GrpcStatus status) {
  if (call->finished()) return;
  // A call on a stream is ended by its session, which also tells the node. Otherwise it may be
  // waiting in a connection, which must let go of it before it finishes, or it could still be sent
  // later.
  if (call->session) return call->session->reset(*call, NGHTTP2_CANCEL, std::move(status));
  for (const auto& connection : connections_)
    if (connection->forget(call)) break;
  call->finish(std::move(status));
}

void H2NodeSet::connectAll() {
  for (const auto& connection : connections_) connection->connect();
}

bool H2NodeSet::anyReady() const {
  for (const auto& connection : connections_)
    if (connection->state() == H2Connection::State::ready) return true;
  return false;
}

void H2NodeSet::shutdown() {
  for (const auto& connection : connections_) {
    // Cleared first, so that a connection being ended cannot route a call back into this set. The
    // loop service's shutdown and then the destructor both come here, so this has to bear running
    // twice.
    connection->onUnreached = nullptr;
    connection->shutdown();
  }
}

}  // namespace qel::node

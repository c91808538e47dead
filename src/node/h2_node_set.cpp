#include "node/h2_node_set.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "node/channel.hpp"

namespace qel::node {
namespace {

const GrpcStatus kDeadlineExceeded{grpc_code::deadlineExceeded, "Deadline Exceeded"};
const GrpcStatus kCancelled{grpc_code::cancelled, "CANCELLED"};

}  // namespace

H2NodeSet::H2NodeSet(boost::asio::io_context& loop, const std::vector<H2NodeAddress>& nodes,
                     std::shared_ptr<const H2Options> options, NodeBalancing balancing,
                     std::atomic<std::uint64_t>* successes)
    : loop_(loop), balancing_(balancing) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    connections_.push_back(std::make_shared<H2Connection>(
        loop, nodes[i], options, successes == nullptr ? nullptr : &successes[i]));
    connections_.back()->onStateChange = [this](H2Connection::State) { stateChanged(); };
  }
}

H2NodeSet::~H2NodeSet() {
  shutdown();
}

void H2NodeSet::call(const std::shared_ptr<H2Call>& call) {
  if (connections_.empty()) {
    boost::asio::post(loop_, [call] {
      call->finish({grpc_code::unavailable, "no node is named (hostHttp_mit_qel is empty)"});
    });
    return;
  }
  const std::weak_ptr<H2NodeSet> self = weak_from_this();
  if (call->deadline) {
    if (*call->deadline <= std::chrono::steady_clock::now()) {
      boost::asio::post(loop_, [call] { call->finish(kDeadlineExceeded); });
      return;
    }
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
  const std::size_t first = balancing_ == NodeBalancing::RoundRobin ? turn_++ % count : 0;
  for (std::size_t i = 0; i < count; ++i) {
    H2Connection& connection = *connections_[(first + i) % count];
    if (connection.state() == H2Connection::State::ready) return connection.call(call);
  }
  const bool trying = std::any_of(connections_.begin(), connections_.end(), [](const auto& c) {
    return c->state() != H2Connection::State::backoff;
  });
  // A single node decides on its own (it also knows when another loop
  // reached it); several: wait for the first that connects.
  if (trying && count > 1) return pending_.push_back(call);
  connections_[first]->call(call);
}

void H2NodeSet::stateChanged() {
  if (pending_.empty()) return;
  const bool settled =
      std::any_of(connections_.begin(), connections_.end(),
                  [](const auto& c) { return c->state() == H2Connection::State::ready; }) ||
      std::all_of(connections_.begin(), connections_.end(),
                  [](const auto& c) { return c->state() == H2Connection::State::backoff; });
  if (!settled) return;
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& call : pending)
    if (!call->finished()) route(call);
}

void H2NodeSet::abort(const std::shared_ptr<H2Call>& call, GrpcStatus status) {
  if (call->finished()) return;
  if (call->session) return call->session->reset(*call, NGHTTP2_CANCEL, std::move(status));
  const auto found = std::find(pending_.begin(), pending_.end(), call);
  if (found != pending_.end()) pending_.erase(found);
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
  pending_.clear();
  for (const auto& connection : connections_) {
    connection->onStateChange = nullptr;
    connection->shutdown();
  }
}

}  // namespace qel::node

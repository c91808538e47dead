#include "node/h2_node_set.hpp"

#include "node/channel.hpp"

namespace qel::node {

H2NodeSet::H2NodeSet(boost::asio::io_context& loop, const std::vector<H2NodeAddress>& nodes,
                     std::shared_ptr<const H2Options> options, NodeBalancing balancing)
    : balancing_(balancing) {
  for (const H2NodeAddress& node : nodes)
    connections_.push_back(std::make_shared<H2Connection>(loop, node, options));
}

H2NodeSet::~H2NodeSet() {
  shutdown();
}

H2Connection* H2NodeSet::choose() {
  const std::size_t count = connections_.size();
  if (count == 0) return nullptr;
  if (count == 1) return connections_.front().get();
  const std::size_t first = balancing_ == NodeBalancing::RoundRobin ? turn_++ : 0;
  for (std::size_t i = 0; i < count; ++i) {
    H2Connection& connection = *connections_[(first + i) % count];
    if (connection.state() == H2Connection::State::ready) return &connection;
  }
  for (std::size_t i = 0; i < count; ++i) {
    H2Connection& connection = *connections_[(first + i) % count];
    if (connection.state() != H2Connection::State::backoff) return &connection;
  }
  return connections_[first % count].get();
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
  for (const auto& connection : connections_) connection->shutdown();
}

}  // namespace qel::node

/*
 * Tracks idle sockets by address, so each must leave through busy() before it is destroyed or
 * moved.
 */
#include "api/http/drain.hpp"

#include <algorithm>

namespace qel::api {

void ConnectionDrain::idle(boost::asio::ip::tcp::socket& socket) {
  idle_.push_back(&socket);
}

void ConnectionDrain::busy(boost::asio::ip::tcp::socket& socket) {
  const auto found = std::find(idle_.begin(), idle_.end(), &socket);
  if (found == idle_.end()) return;
  *found = idle_.back();
  idle_.pop_back();
}

void ConnectionDrain::begin() {
  draining_ = true;
  boost::system::error_code ignored;
  // The cancelled handlers run later, never inside cancel, so the list stays unchanged during this
  // loop.
  for (auto* socket : idle_) socket->cancel(ignored);
}

}  // namespace qel::api

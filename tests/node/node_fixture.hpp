#pragma once
// A fake node with a client on it, and a way to run a coroutine to its end.

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>

#include <gtest/gtest.h>

#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "support/blocking_rpcs.hpp"
#include "support/fake_node.hpp"

namespace qel::test {

// Short waits between reconnection attempts, so that node-down tests end soon.
inline node::ChannelSettings quickReconnect() {
  return {std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
}

// Runs one coroutine on a fresh io_context on this thread until it ends.
template <class T>
T runCoroutine(boost::asio::awaitable<T> coroutine) {
  boost::asio::io_context io;
  std::optional<T> out;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(coroutine)); },
      boost::asio::detached);
  io.run();
  return std::move(out).value();
}

// Calls every rpc once through `client` on a node that implements none:
// each reaches the method of its own name, in schema order.
inline void expectEachRpcCallsItsOwn(const node::QelClient& client, const FakeNode& node) {
#define QEL_CALL_EACH(Name, Req, Resp, ...)                    \
  EXPECT_FALSE(blocking::Name(client, ::message::Req()).ok()); \
  EXPECT_EQ(node.calls().back(), #Name);
  QEL_NODE_RPCS(QEL_CALL_EACH)
#undef QEL_CALL_EACH
  const auto calls = node.calls();
  EXPECT_TRUE(std::equal(calls.begin(), calls.end(), qel::node::rpcNames.begin(),
                         qel::node::rpcNames.end()));
}

}  // namespace qel::test

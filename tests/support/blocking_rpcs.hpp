#pragma once
// The rpcs of the node client, each as a call that waits on the calling
// thread for its result: a test's straight line where the service itself
// never waits.
//
//   Result<message::res_max_blockHeight> r = blocking::GetMaxBlockHeight(client, {});

#include <future>
#include <memory>

#include "node/qel_client.hpp"

namespace qel::test::blocking {

// Runs `start(callback)` and waits on this thread for the result.
template <class Resp, class Start>
Result<Resp> waitHere(Start start) {
  auto promise = std::make_shared<std::promise<Result<Resp>>>();
  auto future = promise->get_future();
  start([promise](Result<Resp> result) { promise->set_value(std::move(result)); });
  return future.get();
}

#define QEL_TEST_BLOCKING_RPC(Name, Req, Resp, ...)                                            \
  inline Result<::message::Resp> Name(const node::QelClient& client,                           \
                                      const ::message::Req& request) {                         \
    return waitHere<::message::Resp>(                                                          \
        [&](node::Callback<::message::Resp> done) { client.Name(request, std::move(done)); }); \
  }
QEL_NODE_RPCS(QEL_TEST_BLOCKING_RPC)
#undef QEL_TEST_BLOCKING_RPC

}  // namespace qel::test::blocking

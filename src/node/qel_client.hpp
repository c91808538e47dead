#pragma once
// The client of service Greeter (the service's `qelClient`): plaintext
// channels (one, or several connections to the nodes, node/channel.hpp)
// that every caller shares, calls spread over them in turn, and one
// operation per rpc in three forms:
//
//   client.GetMaxBlockHeight(req, [](Result<message::res_max_blockHeight> r) {...});
//   Result<message::res_max_blockHeight> r = co_await client.GetMaxBlockHeight(req);
//   Result<message::res_max_blockHeight> r = client.GetMaxBlockHeight(req, node::blocking);
//
// The callback form never blocks; its callback runs on one of the threads
// that drain the calls' completion queues and must not wait there for long.
// The coroutine form resumes the coroutine on its own executor, never on
// such a thread; the executor's context is kept busy while the call is
// out, and must outlive it. The blocking form waits on the calling thread.
//
// A call sends its request to "/message.Greeter/<rpc>" once and gives the
// response or, for any transport or status error, the Error
// "rpc error: code = <CodeName> desc = <status message>". It never retries,
// sends no metadata and, unless ClientSettings asks for one, no deadline.
// The request is copied; the caller's message may go away at once. The
// client must outlive the calls it started (the service's lives as long as
// the process).

#include <utility>
// <utility> before Asio: Boost 1.74's coroutine support misses it.
#include <boost/asio/awaitable.hpp>

#include <grpcpp/channel.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "node/rpcs.hpp"

namespace qel::node {

template <class Response>
using Callback = std::function<void(Result<Response>)>;

// Tag of the blocking form.
struct Blocking {};
inline constexpr Blocking blocking{};

struct ClientSettings {
  // Deadline of every call, counted from its start; none when empty.
  std::optional<std::chrono::milliseconds> callDeadline;
};

// Told of the end of every call of every client, on the thread that ends
// it: the rpc's name and its status code. Must return at once. None by
// default; set at start-up.
using CallObserver = void (*)(std::string_view rpc, grpc::StatusCode code);
void setCallObserver(CallObserver observer);

class QelClient {
 public:
  explicit QelClient(std::shared_ptr<grpc::Channel> channel, ClientSettings settings = {});
  // At least one channel.
  explicit QelClient(std::vector<std::shared_ptr<grpc::Channel>> channels,
                     ClientSettings settings = {});
  QelClient(const QelClient&) = delete;
  QelClient& operator=(const QelClient&) = delete;

#define QEL_NODE_CLIENT_DECLARE(Name, Req, Resp)                                             \
  void Name(const ::message::Req& request, Callback<::message::Resp> done) const;            \
  boost::asio::awaitable<Result<::message::Resp>> Name(const ::message::Req& request) const; \
  Result<::message::Resp> Name(const ::message::Req& request, Blocking) const;
  QEL_NODE_RPCS(QEL_NODE_CLIENT_DECLARE)
#undef QEL_NODE_CLIENT_DECLARE

  const std::vector<std::shared_ptr<grpc::Channel>>& channels() const {
    return channels_;
  }

 private:
  // Starts one call; `invoke` hands it to the stub's async interface.
  template <class Req, class Resp, class Invoke>
  void start(std::string_view rpc, Invoke invoke, const Req& request, Callback<Resp> done) const;

  // The stub of the next call's channel.
  ::message::Greeter::Stub* nextStub() const;

  std::vector<std::shared_ptr<grpc::Channel>> channels_;
  std::vector<std::unique_ptr<::message::Greeter::Stub>> stubs_;
  mutable std::atomic<std::size_t> turn_{0};
  ClientSettings settings_;
};

}  // namespace qel::node

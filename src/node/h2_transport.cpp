#include "node/h2_transport.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <future>
#include <mutex>

namespace qel::node {
namespace {

std::atomic<std::uint64_t> nextTransportId{1};

// How often a waiting dial looks at the connections and the stop request:
// soon at first (a node on the same host connects within a millisecond, and
// the service's start waits for it), then every 100 ms.
constexpr auto kFirstDialSlice = std::chrono::milliseconds(1);
constexpr auto kLongestDialSlice = std::chrono::milliseconds(100);

}  // namespace

Result<std::shared_ptr<H2Transport>> H2Transport::make(const NodeTarget& target,
                                                       NodeBalancing balancing, H2Options options,
                                                       H2NodeChoosing choosing) {
  auto config = std::make_shared<H2Config>();
  config->id = nextTransportId.fetch_add(1);
  config->options = std::make_shared<const H2Options>(std::move(options));
  for (const std::string& node : target.nodes) {
    auto address = parseH2NodeAddress(node);
    if (!address) return address.error();
    config->nodes.push_back(std::move(address).value());
  }
  config->successes = std::make_unique<std::atomic<std::uint64_t>[]>(config->nodes.size());
  config->choice = std::make_unique<NodeChoice>(config->nodes.size(), balancing, choosing.downFor);
  config->changed = std::move(choosing.changed);
  return std::shared_ptr<H2Transport>(new H2Transport(std::move(config)));
}

H2Transport::H2Transport(std::shared_ptr<const H2Config> config)
    : config_(std::move(config)),
      own_(std::make_unique<boost::asio::io_context>(1)),
      work_(own_->get_executor()),
      thread_([this] { own_->run(); }) {}

H2Transport::~H2Transport() {
  work_.reset();
  // The own loop's connections end with it; calls still out there are
  // dropped untold.
  boost::asio::post(*own_, [loop = own_.get()] { loop->stop(); });
  thread_.join();
  own_.reset();
}

boost::asio::io_context* H2Transport::runningLoop(const boost::asio::any_io_executor& executor) {
  const auto* target = executor.target<boost::asio::io_context::executor_type>();
  if (target == nullptr || !target->running_in_this_thread()) return nullptr;
  return &target->context();
}

namespace {

// The call made and started on `loop`, on that loop's thread.
void startOnLoop(const std::shared_ptr<const H2Config>& config, boost::asio::io_context& loop,
                 std::string path, std::string request,
                 std::optional<std::chrono::steady_clock::time_point> deadline,
                 std::stop_token stop, CallKind kind, std::optional<std::size_t> pinned,
                 H2Call::Done done) {
  H2NodeSet& nodes = H2LoopService::of(loop).nodesFor(config);
  auto call = std::make_shared<H2Call>(loop.get_executor(), std::move(path), std::move(request),
                                       config->options->maxReceiveBytes, std::move(done));
  call->deadline = deadline;
  call->kind = kind;
  call->pinned = pinned;
  // A caller already gone: the call ends without reaching a node.
  if (stop.stop_requested()) {
    boost::asio::post(loop, [call] { call->finish({grpc_code::cancelled, "CANCELLED"}); });
    return;
  }
  nodes.call(call);
  if (stop.stop_possible() && !call->finished())
    call->stopWatch.emplace(std::move(stop), [weak = std::weak_ptr(call), &loop] {
      boost::asio::post(loop, [weak] {
        if (const auto target = weak.lock(); target && target->onCancel) target->onCancel();
      });
    });
}

// On `loop`'s thread: the call starts there, or, when the loop sends its
// calls through another loop's connections, there, its end told back here.
void startFrom(const std::shared_ptr<const H2Config>& config, boost::asio::io_context& loop,
               std::string path, std::string request,
               std::optional<std::chrono::steady_clock::time_point> deadline, std::stop_token stop,
               CallKind kind, std::optional<std::size_t> pinned, H2Call::Done done) {
  boost::asio::io_context* relay = H2LoopService::of(loop).relayFor(config->id);
  if (relay == nullptr)
    return startOnLoop(config, loop, std::move(path), std::move(request), deadline, std::move(stop),
                       kind, pinned, std::move(done));
  H2Call::Done back = [&loop, done = std::move(done)](GrpcStatus status,
                                                      std::string message) mutable {
    boost::asio::post(loop, [done = std::move(done), status = std::move(status),
                             message = std::move(message)]() mutable {
      done(std::move(status), std::move(message));
    });
  };
  boost::asio::post(*relay,
                    [config, relay, path = std::move(path), request = std::move(request), deadline,
                     stop = std::move(stop), kind, pinned, back = std::move(back)]() mutable {
                      startOnLoop(config, *relay, std::move(path), std::move(request), deadline,
                                  std::move(stop), kind, pinned, std::move(back));
                    });
}

}  // namespace

void H2Transport::call(boost::asio::io_context* home, std::string path, std::string request,
                       std::optional<std::chrono::steady_clock::time_point> deadline,
                       std::stop_token stop, CallKind kind, std::optional<std::size_t> pinned,
                       H2Call::Done done) const {
  // On the caller's own loop the call starts inline, touching nothing that
  // other threads share (not even the config's reference count).
  if (home != nullptr && home->get_executor().running_in_this_thread())
    return startFrom(config_, *home, std::move(path), std::move(request), deadline, std::move(stop),
                     kind, pinned, std::move(done));
  boost::asio::io_context& loop = home != nullptr ? *home : *own_;
  boost::asio::post(
      loop, [config = config_, &loop, path = std::move(path), request = std::move(request),
             deadline, stop = std::move(stop), kind, pinned, done = std::move(done)]() mutable {
        startFrom(config, loop, std::move(path), std::move(request), deadline, std::move(stop),
                  kind, pinned, std::move(done));
      });
}

void H2Transport::prepareLoop(boost::asio::io_context& loop) const {
  // The caller's thread is the loop's, or the loop does not run yet: the
  // connections start here and now.
  const std::size_t perNode = config_->options->connectionsPerNode;
  {
    std::lock_guard lock(preparing_);
    const std::size_t index = prepared_++;
    if (perNode != 0 && index >= perNode) {
      H2LoopService::of(loop).setRelay(config_->id, *owners_[index % perNode]);
      return;
    }
    if (perNode != 0) owners_.push_back(&loop);
  }
  H2LoopService::of(loop).nodesFor(config_).connectAll();
}

Status H2Transport::dial(std::stop_token stop, const WaitNotice& notice) const {
  auto nextNotice = std::chrono::steady_clock::now() + notice.first;
  std::chrono::milliseconds slice = kFirstDialSlice;
  for (;;) {
    if (stop.stop_requested()) return Error("dial cancelled");
    std::promise<bool> ready;
    auto answer = ready.get_future();
    boost::asio::post(*own_, [config = config_, loop = own_.get(), &ready] {
      H2NodeSet& nodes = H2LoopService::of(*loop).nodesFor(config);
      nodes.connectAll();
      ready.set_value(nodes.anyReady());
    });
    if (answer.get()) return okStatus();
    if (const auto now = std::chrono::steady_clock::now(); now >= nextNotice) {
      if (notice.say) notice.say();
      nextNotice = now + notice.every;
    }
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, slice, [] { return false; });
    slice = std::min(slice * 2, kLongestDialSlice);
  }
}

}  // namespace qel::node

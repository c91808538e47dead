#include "node/h2_loop_service.hpp"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace qel::node {
namespace {

// Changes whenever a loop's service goes, so that no thread keeps using a
// cached one whose loop has gone (another loop may take its address).
std::atomic<std::uint64_t> servicesGone{0};

}  // namespace

boost::asio::execution_context::id H2LoopService::id;

H2LoopService::H2LoopService(boost::asio::execution_context& context)
    : boost::asio::execution_context::service(context),
      loop_(static_cast<boost::asio::io_context&>(context)) {
  // The services our sockets and timers need are registered first, so that
  // they outlive this one when the loop goes.
  boost::asio::ip::tcp::socket socket(loop_);
  boost::asio::ip::tcp::resolver resolver(loop_);
  boost::asio::steady_timer timer(loop_);
}

H2LoopService::~H2LoopService() {
  servicesGone.fetch_add(1, std::memory_order_acq_rel);
}

H2LoopService& H2LoopService::of(boost::asio::io_context& loop) {
  thread_local boost::asio::io_context* cachedLoop = nullptr;
  thread_local H2LoopService* cached = nullptr;
  thread_local std::uint64_t cachedEpoch = 0;
  const std::uint64_t epoch = servicesGone.load(std::memory_order_acquire);
  if (cachedLoop != &loop || cachedEpoch != epoch) {
    cached = &boost::asio::use_service<H2LoopService>(loop);
    cachedLoop = &loop;
    cachedEpoch = epoch;
  }
  return *cached;
}

H2NodeSet& H2LoopService::nodesFor(const std::shared_ptr<const H2Config>& config) {
  auto found = sets_.find(config->id);
  if (found == sets_.end())
    found = sets_.emplace(config->id, std::make_shared<H2NodeSet>(loop_, config)).first;
  return *found->second;
}

void H2LoopService::shutdown() {
  for (auto& entry : sets_) entry.second->shutdown();
  sets_.clear();
}

}  // namespace qel::node

// Load client for a chain node: keeps a fixed number of calls outstanding
// on one channel (or --channels, each a connection of its own, calls spread
// over them as the service spreads them) and reports requests per second and latency percentiles,
// for GetMaxBlockHeight, GetAvailableBalance and GetAddressNonceAt, and on
// request SendTransaction.
//
//   bench_node_direct 127.0.0.1:9090 --concurrency 1,64,256 --seconds 5 [--rpc GetMaxBlockHeight]
//                     [--channels 4]
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chain/signature.hpp"
#include "chain/transaction.hpp"
#include "node/channel.hpp"
#include "node/conversions.hpp"
#include "node/qel_client.hpp"
#include "node/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using qel::Result;
using qel::node::Callback;

// Only successful calls count in requests, so the printed rate leaves failures out; those are in
// errors alone. The percentiles stay 0 when no call succeeded inside the window.
struct Figures {
  std::size_t requests = 0;
  std::size_t errors = 0;
  double seconds = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  std::string firstError;
};

// One load run: `concurrency` loops, each starting its next call when the
// previous one completes, until the measured window has passed.
template <class Resp>
class LoadRun {
 public:
  using Start = std::function<void(Callback<Resp>)>;

  // The clock starts here, not in run(), so run() must follow at once or the warm-up is used up
  // while idle. measureUntil_ is computed from measureFrom_, which therefore has to be declared
  // first. With a warm-up of 1 s and 5 s to measure, the window spans 1 s to 6 s after
  // construction.
  LoadRun(Start start, Clock::duration warmup, Clock::duration measure)
      : start_(std::move(start)),
        measureFrom_(Clock::now() + warmup),
        measureUntil_(measureFrom_ + measure) {}

  // Blocks until every loop has ended. The callbacks hold a bare `this`, so returning earlier
  // would let them reach a destroyed object.
  Figures run(int concurrency) {
    {
      // Set before the first call goes out, because a completion may count it down from another
      // thread while the loop below is still issuing.
      std::lock_guard lock(mutex_);
      outstanding_ = concurrency;
    }
    // The mutex is free here: complete() takes it, and would deadlock if a call completed within
    // start_.
    for (int i = 0; i < concurrency; ++i) issue();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return outstanding_ == 0; });
    return figures();
  }

 private:
  void issue() {
    // Taken before start_, so the latency includes the time spent in handing over the call.
    const auto started = Clock::now();
    start_([this, started](Result<Resp> result) { complete(started, result); });
  }

  void complete(Clock::time_point started, const Result<Resp>& result) {
    const auto ended = Clock::now();
    {
      std::lock_guard lock(mutex_);
      // A call counts only if it lies wholly within the window. With the window from 1 s to 6 s, a
      // call from 0.999 s to 1.002 s is dropped, and so is one from 5.999 s to 6.001 s, whether it
      // succeeded or failed.
      if (started >= measureFrom_ && ended <= measureUntil_) {
        if (result.ok()) {
          latencies_.push_back(std::chrono::duration<double, std::milli>(ended - started).count());
        } else {
          if (errors_++ == 0) firstError_ = result.error().text();
        }
      }
      // Each loop ends at its first completion at or after the window's end, so a run lasts until
      // its slowest outstanding call returns. Notifying under the lock keeps run() from returning,
      // and the condition variable from being destroyed, before notify_all is done.
      if (ended >= measureUntil_) {
        if (--outstanding_ == 0) idle_.notify_all();
        return;
      }
    }
    // Replaces the call that just completed, which keeps the number outstanding constant. It comes
    // after the lock is released, since start_ may lead back into complete().
    issue();
  }

  // Called by run() with the mutex held and no loop left; it sorts latencies_ in place.
  Figures figures() {
    Figures out;
    out.requests = latencies_.size();
    out.errors = errors_;
    out.firstError = firstError_;
    // The nominal window, without the time spent waiting for the last calls, which are not counted
    // either.
    out.seconds = std::chrono::duration<double>(measureUntil_ - measureFrom_).count();
    if (!latencies_.empty()) {
      std::sort(latencies_.begin(), latencies_.end());
      // Picks the element at index q * n, rounded down. Of 5 sorted latencies, p50 is index 2 and
      // p99 is index 4 (4.95 rounded down); a single latency serves as both.
      auto at = [&](double q) {
        return latencies_[std::min(latencies_.size() - 1,
                                   static_cast<std::size_t>(q * latencies_.size()))];
      };
      out.p50Ms = at(0.50);
      out.p99Ms = at(0.99);
    }
    return out;
  }

  Start start_;
  const Clock::time_point measureFrom_;
  const Clock::time_point measureUntil_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int outstanding_ = 0;
  std::vector<double> latencies_;
  std::size_t errors_ = 0;
  std::string firstError_;
};

// The division relies on --seconds being at least 0.1. The flush shows each run's line as soon as
// it ends, even when the output goes to a pipe.
void report(const char* rpc, int concurrency, const Figures& f) {
  std::printf(
      "%-20s concurrency=%-4d requests=%-8zu errors=%-6zu rps=%-10.0f p50=%.3fms p99=%.3fms\n", rpc,
      concurrency, f.requests, f.errors, static_cast<double>(f.requests) / f.seconds, f.p50Ms,
      f.p99Ms);
  if (f.errors > 0) std::printf("  first error: %s\n", f.firstError.c_str());
  std::fflush(stdout);
}

// Each concurrency gets a new LoadRun, because the window and the counts serve one run only. Resp
// can't be deduced from the nested Start type, so callers must name it.
template <class Resp>
void measure(const char* rpc, typename LoadRun<Resp>::Start start,
             const std::vector<int>& concurrencies, double warmupSeconds, double seconds) {
  const auto toDuration = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  for (int concurrency : concurrencies) {
    LoadRun<Resp> run(start, toDuration(warmupSeconds), toDuration(seconds));
    report(rpc, concurrency, run.run(concurrency));
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Load on a chain node's Greeter rpcs, straight over gRPC."};
  std::string target;
  std::vector<int> concurrencies{1, 64, 256};
  double seconds = 5;
  double warmup = 1;
  std::string address = "Qel00000000000000000000000000000000000000000";
  app.add_option("target", target, "node target, host:port")->required();
  // The lower bound matters: with 0 loops a run would end at once with nothing measured.
  app.add_option("--concurrency", concurrencies, "outstanding calls per run")
      ->delimiter(',')
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--seconds", seconds, "measured time per run")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_option("--warmup", warmup, "unmeasured time before each run")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  unsigned channelCount = 1;
  app.add_option("--channels", channelCount, "HTTP/2 connections to the node")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  app.add_option("--address", address, "address text for the balance and nonce calls");
  std::vector<std::string> rpcs{"GetMaxBlockHeight", "GetAvailableBalance", "GetAddressNonceAt"};
  app.add_option("--rpc", rpcs,
                 "rpcs to load, in this order; SendTransaction too (a transfer from and to "
                 "--address, which must be a protocol 0 text, with a signature of zeros)")
      ->delimiter(',')
      ->check(CLI::IsMember(
          {"GetMaxBlockHeight", "GetAvailableBalance", "GetAddressNonceAt", "SendTransaction"}))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  qel::node::setUpGrpcRuntime();  // as the service runs it
  qel::node::ChannelSettings settings;
  settings.channels = channelCount;
  auto channels = qel::node::makeChannels(target, settings);
  // Connecting first keeps the connection set-up out of the runs. Each channel has its own 10
  // second limit, and the first that fails ends the program.
  for (const auto& channel : channels) {
    if (!channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10))) {
      std::fprintf(stderr, "cannot reach the node at %s\n", target.c_str());
      return 1;
    }
  }
  const qel::node::QelClient client(std::move(channels));

  // The requests are built once and captured by reference below; they outlive the calls because
  // each run waits for its last completion.
  message::req_getAvailableBalance balance;
  balance.set_address(address);
  message::req_nonce nonce;
  nonce.set_address(address);
  // A transfer as the service sends it; a node that checks signatures refuses it.
  qel::chain::Transaction transfer;
  // The nonce is left at its default, and every SendTransaction call sends this same transfer.
  transfer.Amount = 150'000'000'000;
  transfer.GasLimit = transfer.GasFeeCap = transfer.GasPrice = 21000;
  const qel::Bytes sign =
      qel::chain::Signature{qel::chain::SigTypeSecp256k1, qel::Bytes(65, 0)}.Serialize();
  const message::req_transaction send =
      qel::node::transactionRequest(address, address, transfer, sign);

  // A name given twice is loaded twice. The last branch can only be SendTransaction, since the
  // option check admits no fifth name.
  for (const std::string& rpc : rpcs) {
    if (rpc == "GetMaxBlockHeight")
      measure<message::res_max_blockHeight>(
          "GetMaxBlockHeight",
          [&](auto done) {
            client.GetMaxBlockHeight(message::req_max_blockHeight(), std::move(done));
          },
          concurrencies, warmup, seconds);
    else if (rpc == "GetAvailableBalance")
      measure<message::res_getAvailableBalance>(
          "GetAvailableBalance",
          [&](auto done) { client.GetAvailableBalance(balance, std::move(done)); }, concurrencies,
          warmup, seconds);
    else if (rpc == "GetAddressNonceAt")
      measure<message::respose_nonce>(
          "GetAddressNonceAt", [&](auto done) { client.GetAddressNonceAt(nonce, std::move(done)); },
          concurrencies, warmup, seconds);
    else
      measure<message::res_transaction>(
          "SendTransaction", [&](auto done) { client.SendTransaction(send, std::move(done)); },
          concurrencies, warmup, seconds);
  }
  return 0;
}

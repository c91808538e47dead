// The cost that metrics add to every request: one reply counted (counter
// and histogram bumped), from one thread and from several at once on the
// same route.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/metrics/requests.hpp"

namespace {

const std::vector<std::string> kRoutes = {
    "/api/GetBalance",         "/api/GetTokenBalance",      "/api/GetNonce",
    "/api/SendTransactionQel", "/api/SendTransactionToken", "/api/GetTxByBlock",
    "/api/GetTxByHash",        "/api/GetMaxBlock"};

qel::api::metrics::RequestMetrics& shared() {
  static qel::api::metrics::RequestMetrics metrics(kRoutes);
  return metrics;
}

void recordReply(benchmark::State& state) {
  for (auto _ : state)
    shared().record("/api/GetMaxBlock", 200, qel::api::metrics::Outcome::Success,
                    std::chrono::microseconds(350));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(recordReply)->ThreadRange(1, 8)->UseRealTime();

void writeExposition(benchmark::State& state) {
  for (const std::string& route : kRoutes)
    shared().record(route, 200, qel::api::metrics::Outcome::Success, std::chrono::milliseconds(1));
  for (auto _ : state) {
    qel::api::metrics::ExpositionWriter out;
    shared().write(out);
    benchmark::DoNotOptimize(out.text().data());
  }
}
BENCHMARK(writeExposition);

}  // namespace

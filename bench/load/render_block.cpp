// The in-process limit of "/api/GetTxByBlock": decoding the CBOR of a block
// of the lookup benchmarks (bench_block.hpp) into its records and writing
// the reply envelope, the work the service does once the node has
// answered, on a given number of threads.
//
//   bench_block_render --transactions 10000 --threads 4 --seconds 3

#include <CLI/CLI.hpp>

#include <atomic>
#include <string>
#include <vector>

#include "api/handlers/envelope.hpp"
#include "api/wallet/tx_lookup.hpp"
#include "bench_block.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "loop_options.hpp"
#include "timed_loop.hpp"

int main(int argc, char** argv) {
  using namespace qel;
  CLI::App app{"Decode-and-render rate of a block's transaction list."};
  std::size_t transactions = 1000;
  bench::LoopOptions loop;
  app.add_option("--transactions", transactions, "transactions in the block")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
      ->capture_default_str();
  bench::addLoopOptions(app, loop, "threads rendering at once");
  CLI11_PARSE(app, argc, argv);

  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  auto block = bench::lookupBlock(transactions);
  if (!block) {
    std::fprintf(stderr, "bench_block_render: %s\n", block.error().text().c_str());
    return 1;
  }
  const Bytes bytes = block->Serialize();
  std::atomic<std::size_t> replyBytes{0};
  const auto figures =
      bench::runTimedLoop(loop.threads, loop.warmup, loop.seconds, [&](unsigned, std::size_t) {
        auto decoded = chain::Deserialize(bytes);
        if (!decoded) return false;
        std::vector<api::wallet::TxData> records;
        records.reserve(decoded->Transactions.size());
        for (const auto& tx : decoded->Transactions)
          records.push_back(api::wallet::blockTxData(tx));
        const std::string text =
            api::envelopeText(api::JsonStyle::Compact, api::successResponse(), records);
        replyBytes.store(text.size(), std::memory_order_relaxed);
        return true;
      });
  bench::printLoopFigures(("render_block_" + std::to_string(transactions)).c_str(), loop.threads,
                          figures);
  std::printf("block_bytes=%zu reply_bytes=%zu\n", bytes.size(), replyBytes.load());
  return figures.failures == 0 ? 0 : 1;
}

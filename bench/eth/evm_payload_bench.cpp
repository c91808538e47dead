// Decoding EVM payloads as the transaction lookups do: 10,000 documents,
// each with two Transfer logs, per iteration.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "eth/erc20.hpp"
#include "eth/evm_contract.hpp"
#include "eth/evm_contract_writer.hpp"
#include "eth/prefixed_hex.hpp"

namespace {

using qel::eth::EvmContract;
using qel::eth::EvmLog;

constexpr std::size_t kDocuments = 10000;

// Builds one ERC-20 Transfer log whose numbers follow from `index`, while its addresses and hashes
// are constant bytes.
EvmLog transferLog(std::uint64_t index) {
  EvmLog log;
  log.Address.fill(0xcd);
  qel::Hash32 signature{};
  // The copy below has no length check of its own: the constant must decode to at most the 32
  // bytes of a topic.
  const auto bytes = qel::eth::decodePrefixedHex(qel::eth::kTransferEventSignature).value();
  std::copy(bytes.begin(), bytes.end(), signature.begin());
  qel::Hash32 from{}, to{};
  from.fill(0x11);
  to.fill(0x22);
  // The order matters: a log's first topic is the event signature, and the indexed sender and
  // recipient follow. The amount is not indexed and goes into Data.
  log.Topics = {signature, from, to};
  log.Data = qel::Bytes(32, 0);
  // The amount is a big-endian 32-byte word of which only the last byte is set, so index 300 gives
  // the amount 44.
  log.Data[31] = static_cast<std::uint8_t>(index);
  log.BlockNumber = 1000 + index;
  log.TxHash.fill(0x33);
  log.TxIndex = index;
  log.BlockHash.fill(0x44);
  log.Index = index;
  return log;
}

std::vector<std::string> makeDocuments() {
  std::vector<std::string> documents;
  documents.reserve(kDocuments);
  for (std::size_t i = 0; i < kDocuments; ++i) {
    EvmContract c;
    c.EthData = "0x" + std::string(220, 'a');
    c.MsgHash = qel::Bytes(32, 0x5a);
    c.Operation = "call";
    c.Origin.fill(0x01);
    c.ContractAddr.fill(0xcd);
    c.CallInput = qel::Bytes(68, 0xa9);
    c.Status = true;
    // Two logs per document keep the indexes unique over the whole set: document 3 holds logs 6
    // and 7.
    c.Logs = {transferLog(2 * i), transferLog(2 * i + 1)};
    documents.push_back(qel::eth::encodeEvmData(c));
  }
  return documents;
}

void BM_DecodeEvmData10k(benchmark::State& state) {
  const std::vector<std::string> documents = makeDocuments();
  std::size_t bytes = 0;
  // Each iteration decodes the whole set, so this sum times the iterations is the number of bytes
  // processed.
  for (const auto& d : documents) bytes += d.size();
  for (auto _ : state) {
    std::size_t logs = 0;
    for (const auto& d : documents) {
      auto contract = qel::eth::DecodeEvmData(qel::asBytes(d));
      if (!contract) {
        // Leaving the timed loop early is allowed only after SkipWithError; the library otherwise
        // expects it to run to its end.
        state.SkipWithError(contract.error().text().c_str());
        return;
      }
      // Adding up the logs, 20,000 per iteration, gives the decoded documents a result that the
      // optimizer must keep.
      logs += contract->Logs.size();
    }
    benchmark::DoNotOptimize(logs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDocuments));
}
BENCHMARK(BM_DecodeEvmData10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

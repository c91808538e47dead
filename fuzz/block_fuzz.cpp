// Deserialize of Block on arbitrary bytes. A block read, written and read
// again is the same record, and writing is stable. (The bytes themselves may
// differ: a difficulty with leading zero bytes is written without them.)

#include <cstddef>
#include <cstdint>

#include "chain/block.hpp"
#include "fuzz_support.hpp"

using namespace qel;

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto block = chain::Deserialize(fuzz::inputView(data, size));
  if (!block) {
    QEL_FUZZ_CHECK(!block.error().text().empty());
    return 0;
  }
  QEL_FUZZ_CHECK(block->Difficulty >= 0 && block->GlobalDifficulty >= 0);
  const Bytes written = block->Serialize();
  QEL_FUZZ_CHECK(written.size() <= size);
  auto reread = chain::Deserialize(written);
  QEL_FUZZ_CHECK(reread.ok() && *reread == *block);
  QEL_FUZZ_CHECK(reread->Serialize() == written);

  fuzz::checkAddressText(block->Miner);
  for (const auto& tx : block->Transactions) {
    QEL_FUZZ_CHECK(tx.HashToString().size() == 64);
    fuzz::checkAddressText(tx.From);
    fuzz::checkAddressText(tx.To);
  }
  return 0;
}

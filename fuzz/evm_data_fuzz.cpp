// DecodeEvmData on arbitrary bytes. An accepted payload written with the
// chain node's writer reads back as the same payload.

#include <cstddef>
#include <cstdint>
#include <string>

#include "eth/evm_contract.hpp"
#include "eth/evm_contract_writer.hpp"
#include "fuzz_support.hpp"

using namespace qel;

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto contract = eth::DecodeEvmData(fuzz::inputView(data, size));
  if (!contract) {
    QEL_FUZZ_CHECK(contract.error().text().starts_with("json: "));
    return 0;
  }
  const std::string written = eth::encodeEvmData(*contract);
  auto reread = eth::DecodeEvmData(asBytes(written));
  QEL_FUZZ_CHECK(reread.ok());
  QEL_FUZZ_CHECK(*reread == *contract);
  QEL_FUZZ_CHECK(eth::encodeEvmData(*reread) == written);
  return 0;
}

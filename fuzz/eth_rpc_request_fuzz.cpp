// The dev node's JSON-RPC request reader on arbitrary bodies:
//   - every body gives one failure or at least one request, never both, and
//     a batch never more than kMaxBatch;
//   - each request is either invalid with code -32600 or has a method, and
//     its params are an array or an object;
//   - what the JSON reader takes it writes back as JSON that reads back to
//     the same value;
//   - the parameter readers answer for every parameter of every request.

#include <cstddef>
#include <cstdint>

#include "devnode/eth_rpc_message.hpp"
#include "devnode/eth_rpc_params.hpp"
#include "devnode/json_value.hpp"
#include "fuzz_support.hpp"

using namespace qel;
using namespace qel::devnode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::asText(fuzz::inputView(data, size));

  if (auto value = readJson(body)) {
    const std::string written = toJson(*value);
    auto again = readJson(written);
    QEL_FUZZ_CHECK(again.ok());
    QEL_FUZZ_CHECK(*again == *value);
    QEL_FUZZ_CHECK(toJson(*again) == written);
  }

  const EthRpcBody read = readEthRpcBody(body);
  QEL_FUZZ_CHECK(read.failure.has_value() == read.requests.empty());
  QEL_FUZZ_CHECK(read.requests.size() <= kMaxBatch);
  if (!read.batch) QEL_FUZZ_CHECK(read.requests.size() <= 1);
  for (const EthRpcRequest& request : read.requests) {
    if (request.invalid) {
      QEL_FUZZ_CHECK(request.invalid->code == kInvalidRequest);
      continue;
    }
    QEL_FUZZ_CHECK(request.params.array() != nullptr || request.params.members() != nullptr);
    const EthRpcParams params(request.params);
    const std::size_t count = request.params.array() ? request.params.array()->size() : 1;
    for (std::size_t i = 0; i <= count; ++i) {
      (void)params.quantity(i);
      (void)params.data(i);
      (void)params.address(i);
      (void)params.hash(i);
      (void)params.text(i);
      (void)params.flag(i, false);
      auto block = params.block(i);
      if (block && block->kind != BlockTag::Kind::number) QEL_FUZZ_CHECK(block->number == 0);
      (void)params.object(i);
    }
    QEL_FUZZ_CHECK(params.atMost(count).ok());
    if (count > 0) QEL_FUZZ_CHECK(!params.atMost(count - 1).ok());
  }
  return 0;
}

// DecodeEthData on arbitrary input. An input that begins with "0x" or "0X"
// is taken as the text itself; any other input is first written as "0x" and
// its hex digits, so that the fuzzer works on RLP bytes directly.
//
// The RLP reader accepts only canonical encodings, so a decoded transaction
// encodes back to exactly the bytes of the text, and those decode to the
// same transaction. The signature checks run on every decoded transaction;
// they may fail but must not crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "eth/eth_signature.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "fuzz_support.hpp"

using namespace qel;

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView input = fuzz::inputView(data, size);
  std::string text(fuzz::asText(input));
  if (!(text.starts_with("0x") || text.starts_with("0X"))) text = eth::encodePrefixedHex(input);

  auto tx = eth::DecodeEthData(text);
  if (!tx) {
    QEL_FUZZ_CHECK(!eth::VerifyEthSign(text));
    return 0;
  }
  const Bytes raw = eth::decodePrefixedHex(text).value();
  const Bytes encoded = eth::encodeRlp(*tx);
  QEL_FUZZ_CHECK(encoded == raw);
  auto again = eth::decodeRlp(encoded);
  QEL_FUZZ_CHECK(again.ok() && *again == *tx);
  auto binary = eth::decodeBinary(eth::encodeBinary(*tx));
  QEL_FUZZ_CHECK(binary.ok() && *binary == *tx);

  QEL_FUZZ_CHECK(eth::ParseEthSignature(*tx).size() >= 65);
  (void)eth::VerifyEthSign(text);
  (void)eth::recoverSender(*tx);
  (void)eth::signingHash(*tx, tx->chainId());
  return 0;
}

// The address readers on arbitrary input:
//   - Address::UnmarshalCBOR: an accepted address writes back to the bytes
//     it was read from, and its text form reads back as the same address;
//   - NewAddrFromString of the input as text: an accepted text prints back
//     as itself (hex digits in lower case);
//   - base58 Decode: base58Encode is its exact inverse.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/byte_source.hpp"
#include "fuzz_support.hpp"

using namespace qel;

namespace {

void fuzzCbor(ByteView input) {
  chain::ByteSource source(input);
  chain::Address address;
  if (!address.UnmarshalCBOR(source)) {
    QEL_FUZZ_CHECK(address.empty());  // unchanged on error
    return;
  }
  QEL_FUZZ_CHECK(!address.empty() && address.raw().size() <= chain::kMaxCborAddressBytes);
  Bytes written;
  chain::ByteSink sink(written);
  address.MarshalCBOR(sink);
  QEL_FUZZ_CHECK(fuzz::sameBytes(written, input.first(source.position())));
  fuzz::checkAddressText(address);
}

void fuzzText(std::string_view text) {
  auto address = chain::NewAddrFromString(text);
  if (!address) return;
  fuzz::checkAddressText(*address);
  std::string expected(text);
  if (address->Protocol() == chain::kProtocolSecp256k1)
    std::transform(expected.begin() + 4, expected.end(), expected.begin() + 4,
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  QEL_FUZZ_CHECK(address->String().value() == expected);
}

void fuzzBase58(std::string_view text) {
  // Decode does quadratic work; callers bound the text (keys are short).
  if (text.size() > 256) return;
  const Bytes decoded = chain::Decode(text);
  if (decoded.empty()) return;  // the empty text, or a character outside the alphabet
  QEL_FUZZ_CHECK(chain::base58Encode(decoded) == text);
}

}  // namespace

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView input = fuzz::inputView(data, size);
  fuzzCbor(input);
  fuzzText(fuzz::asText(input));
  fuzzBase58(fuzz::asText(input));
  return 0;
}

// Signature::UnmarshalCBOR on arbitrary bytes: an accepted signature writes
// back to the bytes it was read from. The rest of the input serves as the
// message (its first 32 bytes) and the signer's address (what follows) of
// a signature check, which may fail but must not crash.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "chain/byte_source.hpp"
#include "chain/sig_registry.hpp"
#include "chain/signature.hpp"
#include "fuzz_support.hpp"

using namespace qel;

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView input = fuzz::inputView(data, size);
  chain::ByteSource source(input);
  chain::Signature signature;
  signature.Data = {0xaa};
  const chain::Signature before = signature;
  if (auto read = signature.UnmarshalCBOR(source); !read) {
    QEL_FUZZ_CHECK(signature == before);  // unchanged on error
    return 0;
  }
  QEL_FUZZ_CHECK(signature.SigType <= chain::SigTypeBLS);
  QEL_FUZZ_CHECK(signature.Data.size() < chain::kMaxSignatureCborLength);
  QEL_FUZZ_CHECK(fuzz::sameBytes(signature.Serialize(), input.first(source.position())));

  const ByteView rest = input.subspan(source.position());
  const ByteView message = rest.first(std::min<std::size_t>(32, rest.size()));
  const ByteView address = rest.subspan(message.size());
  (void)chain::Verify(signature, address, message);
  return 0;
}

// DeserializeFinishedTransaction on arbitrary bytes. The reader takes only
// shortest-form heads, so an accepted record has exactly one form: writing
// it again must give the bytes it was read from, and reading those the same
// record.

#include <cstddef>
#include <cstdint>

#include "chain/byte_source.hpp"
#include "chain/sig_registry.hpp"
#include "chain/transaction.hpp"
#include "fuzz_support.hpp"

using namespace qel;

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView input = fuzz::inputView(data, size);
  auto tx = chain::DeserializeFinishedTransaction(input);
  if (!tx) {
    QEL_FUZZ_CHECK(!tx.error().text().empty());
    return 0;
  }
  chain::ByteSource source(input);
  chain::FinishedTransaction again;
  QEL_FUZZ_CHECK(again.UnmarshalCBOR(source).ok());
  QEL_FUZZ_CHECK(again == *tx);

  const Bytes written = tx->Serialize();
  QEL_FUZZ_CHECK(fuzz::sameBytes(written, input.first(source.position())));
  auto reread = chain::DeserializeFinishedTransaction(written);
  QEL_FUZZ_CHECK(reread.ok() && *reread == *tx);

  QEL_FUZZ_CHECK(tx->HashToString().size() == 64);
  fuzz::checkAddressText(tx->From);
  fuzz::checkAddressText(tx->To);
  // The signature check runs on whatever the record holds; it may fail but
  // must not crash.
  const Hash32 signHash = tx->SignHash();
  (void)chain::Verify(tx->Signature, tx->From.raw(), signHash);
  return 0;
}

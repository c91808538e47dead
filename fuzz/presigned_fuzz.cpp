// The readers of transfers signed elsewhere on a hostile caller's bytes.
// The first byte picks the reader; for the native one the next byte is the
// length of the transaction, and the bytes after it are the signature. Each part is given
// as hex of the bytes (so the record readers see every byte string) or,
// when the first byte is odd, as the text itself (so the hex readers do).
//   - a native transfer that is taken serializes back to the very tx bytes,
//     has the built shape and its signature verifies against From;
//   - a token transaction that is taken is legacy, for chain id 2559, and
//     its raw text reads back as the same transaction with the same sender.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/wallet/presigned_readers.hpp"
#include "chain/sig_registry.hpp"
#include "crypto/hex.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "fuzz_support.hpp"

using namespace qel;

namespace {

std::string asParameter(std::string_view part, bool asText, bool prefixed) {
  if (asText) return std::string(part);
  const std::string hex = crypto::toHex(asBytes(part));
  return prefixed ? "0x" + hex : hex;
}

}  // namespace

QEL_FUZZ_SET_UP_CHAIN()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const bool asText = (mode & 1) != 0;
  const std::string_view rest = fuzz::asText(fuzz::inputView(data + 1, size - 1));
  if ((mode & 2) == 0) {
    if (rest.empty()) return 0;
    const std::size_t txLength =
        std::min<std::size_t>(static_cast<unsigned char>(rest[0]), rest.size() - 1);
    const std::string_view txPart = rest.substr(1, txLength);
    const std::string_view signPart = rest.substr(1 + txLength);
    const std::string tx = asParameter(txPart, asText, false);
    const std::string sign = asParameter(signPart, asText, false);
    auto transfer = api::wallet::presignedNativeTransfer(tx, sign);
    if (!transfer) return 0;
    const chain::Transaction& plain = *transfer;
    // As text the tx may have had upper-case digits; as hex of bytes it is lower-case.
    QEL_FUZZ_CHECK(asText || crypto::toHex(plain.Serialize()) == tx);
    QEL_FUZZ_CHECK(plain.Type == 0 && plain.Input.empty());
    QEL_FUZZ_CHECK(chain::Verify(transfer->Signature, plain.From.raw(), plain.SignHash()));
    return 0;
  }
  const std::string raw = asParameter(rest, asText, true);
  auto transfer = api::wallet::presignedTokenTransfer(raw);
  if (!transfer) return 0;
  QEL_FUZZ_CHECK(transfer->tx.type() == eth::TxType::Legacy);
  QEL_FUZZ_CHECK(transfer->tx.chainId() == 2559);
  auto again = eth::decodeRlp(eth::decodePrefixedHex(transfer->raw).value());
  QEL_FUZZ_CHECK(again && *again == transfer->tx);
  auto sender = eth::recoverSender(*again);
  QEL_FUZZ_CHECK(sender && *sender == transfer->sender);
  return 0;
}

#pragma once
// The chain's native transaction records and their CBOR forms.
//
//   Transaction:         ten items, no array head:
//                        Version, Type (byte string of 1), From, To, Amount,
//                        Nonce, GasFeeCap, GasLimit, GasPrice, Input
//   SignedTransaction:   0x82, the ten items, the Signature
//   FinishedTransaction: 0x82, the SignedTransaction (with its own 0x82),
//                        GasUsed, BlockNum
// These are runs of items read one after another, not single CBOR items.
// Each derived record is its base plus its own fields; MarshalCBOR,
// UnmarshalCBOR and Serialize of a record use that record's own layout,
// while Hash, SignHash and HashToString are always those of the Transaction.

#include <cstdint>
#include <string>

#include "chain/address.hpp"
#include "chain/byte_sink.hpp"
#include "chain/byte_source.hpp"
#include "chain/signature.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain {

// Largest Input the reader accepts (2 MiB; this length itself is accepted).
inline constexpr std::uint64_t kMaxInputLength = 2 * 1024 * 1024;

struct Transaction {
  std::uint64_t Version = 0;
  std::uint8_t Type = 0;
  Address From;
  Address To;
  std::uint64_t Amount = 0;
  std::uint64_t Nonce = 0;
  std::uint64_t GasLimit = 0;
  std::uint64_t GasFeeCap = 0;
  std::uint64_t GasPrice = 0;
  Bytes Input;

  void MarshalCBOR(ByteSink& sink) const;
  // Errors: "wrong type for uint64 field for Version ", "expected byte
  // array", "t.Type: byte array length is wrong(<n>)", the address reader's,
  // "wrong type for uint64 field for Amount" / "... for Nonce" / "... for
  // gas" / "... for gaslimit" / "... for  price", "t.Input: byte array too
  // large (<n>)", and the head reader's and kEndOfInput.
  Status UnmarshalCBOR(ByteSource& source);
  Bytes Serialize() const;

  // SHA-256 of the Transaction's Serialize bytes: what the sender signs.
  Hash32 SignHash() const;
  // SHA-256 of From, To (raw bytes), then Version, Amount, Nonce, GasLimit,
  // GasPrice, GasFeeCap as 8 bytes little-endian each. Type, Input and the
  // signature take no part.
  Hash32 Hash() const;
  // Hash as 64 lower-case hex digits.
  std::string HashToString() const;

  bool operator==(const Transaction&) const = default;
};

struct SignedTransaction : Transaction {
  chain::Signature Signature;

  void MarshalCBOR(ByteSink& sink) const;
  // Errors: "cbor input should be of type array", "cbor input had wrong
  // number of fields", then those of the Transaction and Signature readers.
  Status UnmarshalCBOR(ByteSource& source);
  Bytes Serialize() const;

  bool operator==(const SignedTransaction&) const = default;
};

struct FinishedTransaction : SignedTransaction {
  std::uint64_t GasUsed = 0;
  std::uint64_t BlockNum = 0;

  void MarshalCBOR(ByteSink& sink) const;
  // Errors: the array head texts, those of SignedTransaction, "wrong type
  // for uint64 field".
  Status UnmarshalCBOR(ByteSource& source);
  Bytes Serialize() const;

  bool operator==(const FinishedTransaction&) const = default;
};

// Reads one FinishedTransaction from the start of the bytes; whatever
// follows the record is ignored.
Result<FinishedTransaction> DeserializeFinishedTransaction(ByteView bytes);

}  // namespace qel::chain

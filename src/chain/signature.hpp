#pragma once
// The chain's signature record: a one-byte signature type and the raw
// signature bytes (65 for secp256k1: R, S, recovery id; 64 for ed25519).
//
// CBOR form: one byte string holding the type byte and then Data, e.g.
// 58 42 00 <65 bytes> for secp256k1. An absent signature is CBOR null
// (cbor::marshalOrNull).

#include <cstdint>

#include "chain/byte_sink.hpp"
#include "chain/byte_source.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain {

inline constexpr std::uint8_t SigTypeSecp256k1 = 0;
inline constexpr std::uint8_t SigTypeED25519 = 1;
// Accepted by the reader, but no signer is registered for it.
inline constexpr std::uint8_t SigTypeBLS = 2;

// Longest CBOR content the reader takes: the type byte and 130 bytes.
inline constexpr std::uint64_t kMaxSignatureCborLength = 131;

struct Signature {
  std::uint8_t SigType = 0;
  Bytes Data;

  void MarshalCBOR(ByteSink& sink) const;
  // Errors, in the order checked: the head reader's, "not byte string",
  // "string too long" (above 131), "string is empty", kEndOfInput,
  // "unkown signature type" (first byte above 2). Unchanged on error.
  Status UnmarshalCBOR(ByteSource& source);
  // The MarshalCBOR bytes.
  Bytes Serialize() const;

  bool operator==(const Signature&) const = default;
};

}  // namespace qel::chain

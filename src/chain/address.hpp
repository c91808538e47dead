#pragma once
// A native account address: one immutable byte string whose shape decides
// its protocol.
//   protocol 0: 21 bytes, 0x00 then a 20-byte EVM address;
//               text: prefix, "0", 40 lower-case hex digits (44 characters)
//   protocol 1: 32 bytes, an ed25519 public key;
//               text: prefix, 44 base58 characters (47 characters)
//   protocol 255: anything else; the empty address (Undef) has the empty text
// The prefix is that of CurrentNetWork (network.hpp).
//
// CBOR form: a byte string of the raw bytes. The reader refuses a byte
// string longer than kMaxCborAddressBytes (64) before reading its bytes:
// the format sets no bound, valid addresses have 21 or 32 bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chain/byte_sink.hpp"
#include "chain/byte_source.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain {

inline constexpr std::uint8_t kProtocolSecp256k1 = 0;
inline constexpr std::uint8_t kProtocolED25519 = 1;
inline constexpr std::uint8_t kProtocolUnknown = 255;

inline constexpr std::size_t kMaxCborAddressBytes = 64;

// A 20-byte EVM account address.
using CommonAddress = std::array<std::uint8_t, 20>;

class Address {
 public:
  Address() = default;  // Undef

  // 0, 1 or 255: empty gives 255; 21 bytes led by 0x00 give 0; else 32 bytes give 1.
  std::uint8_t Protocol() const;
  // Copies of all raw bytes (the leading 0x00 of protocol 0 included).
  qel::Bytes Bytes() const { return raw_; }
  qel::Bytes Payload() const { return raw_; }
  // The raw bytes without a copy.
  ByteView raw() const { return raw_; }
  bool empty() const { return raw_.empty(); }

  // Text form under CurrentNetWork: encode(CurrentNetWork, *this).
  Result<std::string> String() const;

  // The EVM address: protocol 0 its last 20 bytes; protocol 1 the SHA-1 of
  // its 47-character text. Errors "undef address", "unknown address type".
  Result<CommonAddress> NewCommonAddr() const;

  // A byte string of the raw bytes (an Undef address writes 0x40).
  void MarshalCBOR(ByteSink& sink) const;
  // Errors: the head reader's, "cbor type for address unmarshal was not byte
  // string", "cbor address longer than 64 bytes", kEndOfInput,
  // "invalid address bytes", "cbor input should not contain empty addresses".
  // On error the address is left unchanged.
  Status UnmarshalCBOR(ByteSource& source);

  bool operator==(const Address&) const = default;

 private:
  friend Result<Address> NewFromBytes(ByteView bytes);
  friend Result<Address> newAddress(std::uint8_t protocol, ByteView payload);
  explicit Address(qel::Bytes raw) : raw_(std::move(raw)) {}
  qel::Bytes raw_;
};

// The undefined address (no bytes) and the all-zero protocol 0 address.
extern const Address Undef;
extern const Address ZeroAddress;

// Parses a text form under CurrentNetWork. Errors "invalid address string
// length", "unknow address network", "unknow address type", the hex
// reader's errors, "invalid base58 address".
Result<Address> NewAddrFromString(std::string_view text);

// Empty gives Undef; 1 to 20 bytes "invalid address bytes"; 21 or more are
// taken unchanged, whatever their protocol.
Result<Address> NewFromBytes(ByteView bytes);

// Protocol 0: 0x00 and the first 20 payload bytes, zero-filled to 20.
// Protocol 1: the payload unchanged. Else "unknown address type".
Result<Address> newAddress(std::uint8_t protocol, ByteView payload);

// Text form under a network. Undef gives "", an unknown network "unknown
// address network", protocol 255 "unknown address protocol".
Result<std::string> encode(std::uint8_t network, const Address& address);

}  // namespace qel::chain

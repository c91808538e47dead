/*
 * Converts account addresses between raw bytes, network-prefixed text, CBOR and the 20-byte EVM
 * form. Text comes in through NewAddrFromString and newAddress, CBOR through UnmarshalCBOR and
 * NewFromBytes; Protocol() then classifies the stored bytes by shape whenever it is asked. Writing
 * and parsing text both depend on the process-wide CurrentNetWork, so text made under one network
 * prefix is refused under another.
 */
#include "chain/address.hpp"

#include <algorithm>

#include "chain/base58.hpp"
#include "chain/cbor_head.hpp"
#include "chain/network.hpp"
#include "crypto/hex.hpp"
#include "crypto/sha.hpp"

namespace qel::chain {
namespace {

Error fail(const char* text) {
  return Error(text);
}

constexpr std::size_t kProtocol0Length = 21;
constexpr std::size_t kProtocol1Length = 32;
constexpr std::size_t kProtocol0TextLength = 44;
constexpr std::size_t kProtocol1TextLength = 47;
constexpr std::size_t kPrefixLength = 3;

}  // namespace

const Address Undef{};
const Address ZeroAddress = *NewFromBytes(Bytes(kProtocol0Length, 0));

std::uint8_t Address::Protocol() const {
  if (raw_.empty()) return kProtocolUnknown;
  // Both tests are needed: 21 bytes led by anything but 0x00 fall through to 255. A 32-byte key
  // may start with 0x00 and is still protocol 1.
  if (raw_[0] == 0x00 && raw_.size() == kProtocol0Length) return kProtocolSecp256k1;
  if (raw_.size() == kProtocol1Length) return kProtocolED25519;
  return kProtocolUnknown;
}

Result<std::string> Address::String() const {
  return encode(CurrentNetWork, *this);
}

Result<CommonAddress> Address::NewCommonAddr() const {
  if (*this == Undef) return fail("undef address");
  CommonAddress out{};
  switch (Protocol()) {
    case kProtocolSecp256k1:
      std::copy(raw_.begin() + 1, raw_.end(), out.begin());
      return out;
    case kProtocolED25519: {
      // The hashed text includes the network prefix, so one ed25519 key has a different EVM
      // account on each network.
      auto text = String();
      if (!text) return text.error();
      return crypto::sha1(asBytes(*text));
    }
    default:
      return fail("unknown address type");
  }
}

void Address::MarshalCBOR(ByteSink& sink) const {
  cbor::writeByteString(sink, raw_);
}

Status Address::UnmarshalCBOR(ByteSource& source) {
  auto head = cbor::readHead(source);
  if (!head) return head.error();
  if (head->major != cbor::kMajorBytes)
    return fail("cbor type for address unmarshal was not byte string");
  if (head->value > kMaxCborAddressBytes) return fail("cbor address longer than 64 bytes");
  auto bytes = source.read(head->value);
  if (!bytes) return bytes.error();
  auto address = NewFromBytes(*bytes);
  if (!address) return address.error();
  // NewFromBytes accepts zero bytes as Undef, so the 0x40 that MarshalCBOR writes for Undef is
  // refused here, before *this is assigned.
  if (*address == Undef) return fail("cbor input should not contain empty addresses");
  *this = std::move(*address);
  return okStatus();
}

Result<Address> NewFromBytes(ByteView bytes) {
  if (bytes.empty()) return Undef;
  if (bytes.size() < kProtocol0Length) return fail("invalid address bytes");
  return Address(Bytes(bytes.begin(), bytes.end()));
}

Result<Address> newAddress(std::uint8_t protocol, ByteView payload) {
  switch (protocol) {
    case kProtocolSecp256k1: {
      Bytes raw(kProtocol0Length, 0);
      // A longer payload is cut at 20 bytes; a shorter one leaves zeros at the end, so 19 bytes
      // give a last byte of 0x00.
      std::copy_n(payload.begin(), std::min<std::size_t>(20, payload.size()), raw.begin() + 1);
      return Address(std::move(raw));
    }
    case kProtocolED25519:
      // The length is not checked here: a payload of 33 bytes gives an address whose Protocol() is
      // 255.
      return Address(Bytes(payload.begin(), payload.end()));
    default:
      return fail("unknown address type");
  }
}

Result<std::string> encode(std::uint8_t network, const Address& address) {
  if (address.empty()) return std::string();
  auto prefix = networkPrefix(network);
  if (!prefix) return fail("unknown address network");
  switch (address.Protocol()) {
    case kProtocolSecp256k1: {
      const ByteView evm = address.raw().subspan(1);
      std::string text;
      text.reserve(prefix->size() + 1 + 2 * evm.size());
      text.append(*prefix).append("0").append(crypto::toHex(evm));
      return text;
    }
    case kProtocolED25519:
      // For 32 bytes EncodeAddr pads to 32 * 136 / 100 + 1 = 44 characters, which with the prefix
      // makes the 47 that NewAddrFromString requires.
      return std::string(*prefix).append(EncodeAddr(address.raw()));
    default:
      return fail("unknown address protocol");
  }
}

Result<Address> NewAddrFromString(std::string_view text) {
  // This minimum also keeps the prefix and index reads below within the text.
  if (text.size() < kProtocol0TextLength) return fail("invalid address string length");
  auto prefix = networkPrefix(CurrentNetWork);
  if (!prefix || text.substr(0, kPrefixLength) != *prefix) return fail("unknow address network");
  if (text[kPrefixLength] == '0' && text.size() == kProtocol0TextLength) {
    auto payload = crypto::fromHex(text.substr(kPrefixLength + 1));
    if (!payload) return payload.error();
    return newAddress(kProtocolSecp256k1, *payload);
  }
  if (text.size() != kProtocol1TextLength) return fail("unknow address type");
  // DecodeAddr left-fills to 32 bytes, or returns none for a foreign character or a value over 32
  // bytes.
  Bytes key = DecodeAddr(text.substr(kPrefixLength));
  if (key.empty()) return fail("invalid base58 address");
  return newAddress(kProtocolED25519, key);
}

}  // namespace qel::chain

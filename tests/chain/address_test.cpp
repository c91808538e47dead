/*
 * Checks how an address moves between raw bytes, prefixed text and CBOR byte strings, and how a
 * 20-byte common address is derived from it. Most expectations are built from two samples, a
 * protocol 0 address made from EVM hex and a protocol 1 address made from an ed25519 key. String
 * and NewAddrFromString depend on the network in force, so tests that expect a prefixed text from
 * them open a NetworkScope first, while encode takes the network as an argument. The raw bytes do
 * not depend on the network.
 */
#include "chain/address.hpp"

#include <gtest/gtest.h>

#include <string>

#include "chain/cbor_head.hpp"
#include "test_support.hpp"

namespace qel::chain {
namespace {

using testing::concat;
using testing::hex;
using testing::NetworkScope;

// EVM address of secp256k1 key 1; ed25519 public key of RFC 8032 TEST 1.
const std::string kEvmHex = "7e5f4552091a69125d5dfcb7b8c2659029395bdf";
const Bytes kEd25519Key = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const std::string kEd25519Body = "FVen3X669xLzsi6N2V91DoiyzHzg1uAgqiT8jZ9nS96Z";

Address protocol0() {
  return newAddress(kProtocolSecp256k1, hex(kEvmHex)).value();
}
Address protocol1() {
  return newAddress(kProtocolED25519, kEd25519Key).value();
}

TEST(Address, TextFormsOnBothNetworks) {
  for (auto [name, prefix] : {std::pair{"mainnet", "Qel"}, std::pair{"testnet", "leQ"}}) {
    // The scope lives for one pass of the loop, so the first network's scope has ended before the
    // second one opens.
    NetworkScope scope(name);
    const std::string text0 = std::string(prefix) + "0" + kEvmHex;
    const std::string text1 = std::string(prefix) + kEd25519Body;

    EXPECT_EQ(protocol0().String().value(), text0);
    EXPECT_EQ(protocol1().String().value(), text1);

    auto parsed0 = NewAddrFromString(text0);
    ASSERT_TRUE(parsed0.ok()) << text0;
    EXPECT_EQ(*parsed0, protocol0());
    EXPECT_EQ(parsed0->Protocol(), kProtocolSecp256k1);
    // Protocol 0 keeps its marker byte 00 in front of the 20 address bytes. Protocol 1 stores the
    // bare 32-byte key, so it has to be recognised by its length.
    EXPECT_EQ(parsed0->Bytes(), concat({hex("00"), hex(kEvmHex)}));

    auto parsed1 = NewAddrFromString(text1);
    ASSERT_TRUE(parsed1.ok()) << text1;
    EXPECT_EQ(parsed1->Protocol(), kProtocolED25519);
    EXPECT_EQ(parsed1->Payload(), kEd25519Key);
  }
}

TEST(Address, UpperCaseHexParsesAndPrintsLowerCase) {
  NetworkScope scope("mainnet");
  // The 0 after Qel is the protocol character and the hex starts at the 7. The case of the digits
  // is not kept, so text that is parsed and printed again may differ from its source.
  auto parsed = NewAddrFromString("Qel07E5F4552091A69125D5DFCB7B8C2659029395BDF");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->String().value(), "Qel0" + kEvmHex);
}

// 32 bytes always take 44 digits, filled up on the left with 1, the base58 digit for zero. The
// parser tells the protocols apart by length, so a key with a small value must not give a shorter
// text.
TEST(Address, FixedWidthBase58Texts) {
  NetworkScope scope("mainnet");
  auto zero = newAddress(kProtocolED25519, Bytes(32, 0)).value();
  EXPECT_EQ(zero.String().value(), "Qel" + std::string(44, '1'));
  auto one = newAddress(kProtocolED25519, concat({Bytes(31, 0), hex("01")})).value();
  EXPECT_EQ(one.String().value(), "Qel" + std::string(43, '1') + "2");
  EXPECT_EQ(NewAddrFromString("Qel" + std::string(43, '1') + "2").value(), one);
}

// The checks run in a fixed order: length, network prefix, type, then the digits. 44 characters
// with a 0 in fourth place are protocol 0 and 47 are protocol 1, even if the fourth is a 0, which
// then fails as a base58 digit. The prefix is compared with its case.
TEST(Address, ParseErrors) {
  NetworkScope scope("mainnet");
  const std::string body0 = "0" + kEvmHex;  // 41 characters
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "invalid address string length"},
      {"Qel0" + kEvmHex.substr(1), "invalid address string length"},  // 43
      {"leQ" + body0, "unknow address network"},
      {"qel" + body0, "unknow address network"},
      {"QEL" + body0, "unknow address network"},
      {"Qel" + body0 + "a", "unknow address type"},         // 45
      {"Qel" + body0 + "ab", "unknow address type"},        // 46
      {"Qel1" + kEvmHex, "unknow address type"},            // 44, fourth not "0"
      {"Qel" + kEd25519Body + "2", "unknow address type"},  // 48
      {"Qel0" + kEvmHex.substr(0, 39) + "g", "invalid byte in hex string"},
      {"Qel0" + kEd25519Body.substr(1), "invalid base58 address"},  // 47 with "0"
      {"QelO" + kEd25519Body.substr(1), "invalid base58 address"},
      {"QelI" + kEd25519Body.substr(1), "invalid base58 address"},
      {"Qell" + kEd25519Body.substr(1), "invalid base58 address"},
      {"Qel" + std::string(44, 'z'), "invalid base58 address"},  // above 2^256
  };
  for (const auto& c : cases) {
    auto parsed = NewAddrFromString(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().text(), c.error) << c.text;
  }
}

TEST(Address, TestnetRefusesMainnetText) {
  NetworkScope scope("testnet");
  EXPECT_EQ(NewAddrFromString("Qel0" + kEvmHex).error().text(), "unknow address network");
}

// Length and first byte decide together: 21 bytes are protocol 0 only when led by 00, while 32
// bytes are protocol 1 whatever they hold. Other lengths can be valid raw addresses and still have
// no protocol.
TEST(Address, ProtocolByShape) {
  const struct {
    Bytes raw;
    std::uint8_t protocol;
  } cases[] = {
      {{}, kProtocolUnknown},
      {Bytes(21, 0), kProtocolSecp256k1},
      {concat({hex("01"), Bytes(20, 0)}), kProtocolUnknown},
      {Bytes(32, 0), kProtocolED25519},
      {Bytes(32, 7), kProtocolED25519},
      {Bytes(25, 0), kProtocolUnknown},
      {Bytes(40, 0), kProtocolUnknown},
  };
  for (const auto& c : cases) {
    auto address = NewFromBytes(c.raw).value();
    EXPECT_EQ(address.Protocol(), c.protocol) << c.raw.size();
  }
}

// A key that happens to start with 00 must not be taken for protocol 0, and its text must keep the
// full 3 + 44 = 47 characters or it could not be parsed again.
TEST(Address, ThirtyTwoBytesLedByZeroAreProtocol1) {
  NetworkScope scope("mainnet");
  Bytes raw = Bytes(32, 0x42);
  raw[0] = 0;
  auto address = NewFromBytes(raw).value();
  EXPECT_EQ(address.Protocol(), kProtocolED25519);
  auto text = address.String().value();
  EXPECT_EQ(text.size(), 47u);
  EXPECT_EQ(NewAddrFromString(text).value(), address);
}

// No bytes at all give Undef, 1 and 20 bytes are too short, and from 21 on the content is not
// looked at: 21 bytes of 09 pass though they match no protocol.
TEST(Address, NewFromBytes) {
  EXPECT_EQ(NewFromBytes({}).value(), Undef);
  EXPECT_EQ(NewFromBytes(Bytes(1, 0)).error().text(), "invalid address bytes");
  EXPECT_EQ(NewFromBytes(Bytes(20, 0)).error().text(), "invalid address bytes");
  EXPECT_EQ(NewFromBytes(Bytes(21, 9)).value().Bytes(), Bytes(21, 9));
  EXPECT_EQ(NewFromBytes(Bytes(40, 9)).value().Bytes(), Bytes(40, 9));
}

// Protocol 0 fits the payload to 20 bytes: 0102 is filled with 18 zeros on the right, and 25 bytes
// are cut to 20. Protocol 1 takes the payload as it is, so two bytes stay two bytes. Other
// protocol numbers are refused.
TEST(Address, NewAddress) {
  EXPECT_EQ(newAddress(0, hex("0102")).value().Bytes(), concat({hex("000102"), Bytes(18, 0)}));
  EXPECT_EQ(newAddress(0, Bytes(25, 1)).value().Bytes(), concat({hex("00"), Bytes(20, 1)}));
  EXPECT_EQ(newAddress(1, hex("0102")).value().Bytes(), hex("0102"));
  EXPECT_EQ(newAddress(2, Bytes(21, 0)).error().text(), "unknown address type");
  EXPECT_EQ(newAddress(255, {}).error().text(), "unknown address type");
}

// Network 0 gives the Qel prefix and 1 gives leQ, with no NetworkScope needed. Undef is not an
// error here but becomes an empty text.
TEST(Address, EncodeErrors) {
  EXPECT_EQ(encode(0, Undef).value(), "");
  EXPECT_EQ(encode(2, protocol0()).error().text(), "unknown address network");
  EXPECT_EQ(encode(0, NewFromBytes(Bytes(25, 0)).value()).error().text(),
            "unknown address protocol");
  EXPECT_EQ(NewFromBytes(Bytes(25, 0)).value().String().error().text(), "unknown address protocol");
  EXPECT_EQ(encode(0, protocol0()).value(), "Qel0" + kEvmHex);
  EXPECT_EQ(encode(1, protocol0()).value(), "leQ0" + kEvmHex);
}

// Undef and ZeroAddress are different values: the first has no bytes, the second is a full
// protocol 0 address of 21 zero bytes with a text of its own.
TEST(Address, DefaultValues) {
  EXPECT_TRUE(Undef.Bytes().empty());
  EXPECT_EQ(Address(), Undef);
  EXPECT_EQ(ZeroAddress.Bytes(), Bytes(21, 0));
  EXPECT_EQ(ZeroAddress.Protocol(), kProtocolSecp256k1);
  NetworkScope scope("mainnet");
  EXPECT_EQ(ZeroAddress.String().value(), GenesisAddress);
}

// Protocol 0 hands out its 20 bytes directly. Protocol 1 hashes the address text, and the text
// starts with the network prefix, so the same key gives a different result on each network.
TEST(Address, NewCommonAddr) {
  EXPECT_EQ(crypto::toHex(protocol0().NewCommonAddr().value()), kEvmHex);
  {
    // SHA-1 of the 47 ASCII characters, prefix included.
    NetworkScope scope("mainnet");
    EXPECT_EQ(crypto::toHex(protocol1().NewCommonAddr().value()),
              "ffb2529bb4fb520a5158d3d2da2200617bfcaedb");
  }
  {
    NetworkScope scope("testnet");
    EXPECT_EQ(crypto::toHex(protocol1().NewCommonAddr().value()),
              "eeb07d5a2042e9db13a2f4fc96666ac99ab24cbb");
  }
  EXPECT_EQ(Undef.NewCommonAddr().error().text(), "undef address");
  EXPECT_EQ(NewFromBytes(Bytes(25, 0)).value().NewCommonAddr().error().text(),
            "unknown address type");
}

// The length sits in the head byte up to 23, so 21 bytes are led by 55 (40 + 15 in hex); 32 bytes
// need a second head byte, 5820. Undef is written as an empty string, which the reader refuses.
TEST(AddressCbor, WritesByteStrings) {
  const struct {
    Address address;
    Bytes bytes;
  } cases[] = {
      {protocol0(), concat({hex("5500"), hex(kEvmHex)})},
      {protocol1(), concat({hex("5820"), kEd25519Key})},
      {Undef, hex("40")},
  };
  for (const auto& c : cases) {
    Bytes out;
    ByteSink sink(out);
    c.address.MarshalCBOR(sink);
    EXPECT_EQ(out, c.bytes);
  }
  Bytes out;
  ByteSink sink(out);
  // A missing address is written as CBOR null, which is not the same as the empty string 40
  // written for Undef.
  cbor::marshalOrNull<Address>(nullptr, sink);
  EXPECT_EQ(out, hex("f6"));
}

TEST(AddressCbor, ReadsWhatItWrites) {
  // 64 bytes is the longest address the reader takes; 65 are refused in the next test.
  for (const Address& address : {protocol0(), protocol1(), NewFromBytes(Bytes(64, 3)).value()}) {
    Bytes out;
    ByteSink sink(out);
    address.MarshalCBOR(sink);
    ByteSource source(out);
    Address read;
    ASSERT_TRUE(read.UnmarshalCBOR(source).ok());
    EXPECT_EQ(read, address);
    // The read must consume exactly its own bytes, or the next item of a larger record would be
    // read from the wrong place.
    EXPECT_TRUE(source.empty());
  }
}

// A length above 64 is refused from the head alone, which is why the inputs claiming 65 bytes and
// 2^64 - 1 bytes give the same error, though the second has no content. 5815 states the length 21
// in two bytes where one would do, and 5f leaves the length open.
TEST(AddressCbor, Refusals) {
  const struct {
    Bytes input;
    std::string_view error;
  } cases[] = {
      {hex(""), kEndOfInput},
      {hex("40"), "cbor input should not contain empty addresses"},
      {hex("54"), kEndOfInput},
      {concat({hex("54"), Bytes(20, 1)}), "invalid address bytes"},
      {concat({hex("55"), Bytes(20, 1)}), kEndOfInput},
      {concat({hex("7500"), Bytes(20, 1)}), "cbor type for address unmarshal was not byte string"},
      {hex("f6"), "cbor type for address unmarshal was not byte string"},
      {hex("00"), "cbor type for address unmarshal was not byte string"},
      {concat({hex("5841"), Bytes(65, 1)}), "cbor address longer than 64 bytes"},
      {hex("5bffffffffffffffff"), "cbor address longer than 64 bytes"},
      {hex("5f"), cbor::kIndefinite},
      {hex("5815"), cbor::kNotShortest},
  };
  for (const auto& c : cases) {
    ByteSource source(c.input);
    // The target starts with a known address so that the last check can show that a failed read
    // does not touch it.
    Address address = protocol0();
    auto status = address.UnmarshalCBOR(source);
    ASSERT_FALSE(status.ok()) << crypto::toHex(c.input);
    EXPECT_EQ(status.error().text(), c.error) << crypto::toHex(c.input);
    EXPECT_EQ(address, protocol0());  // left unchanged
  }
}

}  // namespace
}  // namespace qel::chain

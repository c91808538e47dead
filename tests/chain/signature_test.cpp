/*
 * Checks how a signature travels as CBOR and how the registry picks the signer for its type. On
 * the wire a signature is one byte string whose first byte is the type and whose rest is the data.
 * The reader accepts types by number, whether or not a signer exists for them; a missing signer
 * shows up later, when Sign or Verify looks the type up. Tests of the real schemes call the
 * start-up function first, while one test registers fakes of its own.
 */
#include "chain/signature.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "chain/cbor_head.hpp"
#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "test_support.hpp"

namespace qel::chain {
namespace {

using testing::concat;
using testing::hex;

TEST(SignatureCbor, Serialize) {
  // The declared length includes the type byte. With 22 bytes of data it is 23 and fits the first
  // byte, 0x57; with 23 it is 24 and takes a second byte, 58 18.
  const struct {
    Signature signature;
    Bytes bytes;
  } cases[] = {
      {{SigTypeSecp256k1, Bytes(65, 0xab)}, concat({hex("584200"), Bytes(65, 0xab)})},
      {{SigTypeED25519, Bytes(64, 0xcd)}, concat({hex("584101"), Bytes(64, 0xcd)})},
      {{SigTypeED25519, {}}, hex("4101")},
      {{SigTypeBLS, Bytes(22, 1)}, concat({hex("5702"), Bytes(22, 1)})},
      {{SigTypeBLS, Bytes(23, 1)}, concat({hex("581802"), Bytes(23, 1)})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.signature.Serialize(), c.bytes);
    ByteSource source(c.bytes);
    // The target starts with other contents so that a reader which leaves a field untouched, or
    // appends to Data, fails the comparison.
    Signature read{9, hex("ff")};
    ASSERT_TRUE(read.UnmarshalCBOR(source).ok());
    EXPECT_EQ(read, c.signature);
    EXPECT_TRUE(source.empty());
  }
  EXPECT_EQ(Signature({0, Bytes(65, 0)}).Serialize().size(), 68u);
}

TEST(SignatureCbor, AbsentSignatureIsNull) {
  Bytes out;
  ByteSink sink(out);
  cbor::marshalOrNull<Signature>(nullptr, sink);
  EXPECT_EQ(out, hex("f6"));
}

TEST(SignatureCbor, LongestAccepted) {
  // 0x83 is 131: the type byte and 130 bytes of data. One more is refused in the next test.
  Bytes input = concat({hex("588301"), Bytes(130, 5)});
  ByteSource source(input);
  Signature read;
  ASSERT_TRUE(read.UnmarshalCBOR(source).ok());
  EXPECT_EQ(read.Data.size(), 130u);
}

TEST(SignatureCbor, Refusals) {
  // The order of checks shows in the texts. A declared length of 2^64-1 gives "string too long"
  // rather than end of input, so the limit is applied before any content is read. The null that
  // marshalOrNull writes for an absent signature is not accepted by this reader.
  const struct {
    Bytes input;
    std::string_view error;
  } cases[] = {
      {{}, kEndOfInput},
      {hex("f6"), "not byte string"},
      {hex("00"), "not byte string"},
      {hex("6100"), "not byte string"},
      {concat({hex("588400"), Bytes(131, 0)}), "string too long"},
      {hex("5bffffffffffffffff"), "string too long"},
      {hex("40"), "string is empty"},
      {hex("4200"), kEndOfInput},
      {hex("4103"), "unkown signature type"},
      {hex("42ff00"), "unkown signature type"},
      {hex("5f"), cbor::kIndefinite},
  };
  for (const auto& c : cases) {
    ByteSource source(c.input);
    Signature read;
    auto status = read.UnmarshalCBOR(source);
    ASSERT_FALSE(status.ok()) << crypto::toHex(c.input);
    EXPECT_EQ(status.error().text(), c.error) << crypto::toHex(c.input);
  }
}

// Puts its mark into both the signed output and the Verify error, so a test can tell which
// registered instance was called.
class FakeSigner : public SigShim {
 public:
  explicit FakeSigner(std::uint8_t mark) : mark_(mark) {}
  Result<crypto::SecretBytes> Generate() const override { return crypto::SecretBytes(); }
  Result<Bytes> Sign(ByteView, ByteView message) const override {
    Bytes out(message.begin(), message.end());
    out.push_back(mark_);
    return out;
  }
  Result<Bytes> ToPublic(ByteView) const override { return Bytes{}; }
  Status Verify(ByteView, ByteView, ByteView) const override {
    return Error("fake " + std::to_string(mark_));
  }

 private:
  std::uint8_t mark_;
};

TEST(SignatureRegistry, FirstRegistrationWins) {
  RegisterSignature(200, std::make_shared<FakeSigner>(1));
  // The second registration is ignored without an error: Sign still appends 01, and Verify still
  // answers as the first signer. Code that wants to replace a signer can't do it this way.
  RegisterSignature(200, std::make_shared<FakeSigner>(2));
  auto signature = Sign(200, {}, hex("aa"));
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(*signature, (Signature{200, hex("aa01")}));
  EXPECT_EQ(Verify(*signature, {}, {}).error().text(), "fake 1");
}

TEST(SignatureRegistry, UnsupportedTypesAndNil) {
  setUpChainLibrary();
  EXPECT_EQ(Sign(2, Bytes(32, 1), Bytes(32, 1)).error().text(),
            "cannot sign message with signature of unsupported type:2");
  EXPECT_EQ(Sign(255, {}, {}).error().text(),
            "cannot sign message with signature of unsupported type:255");

  // A type 2 signature as the CBOR reader accepts it.
  Bytes input = hex("4102");
  ByteSource source(input);
  Signature typeTwo;
  ASSERT_TRUE(typeTwo.UnmarshalCBOR(source).ok());
  EXPECT_EQ(Verify(typeTwo, Bytes(21, 0), Bytes(32, 0)).error().text(),
            "cannot verify message with signature of unsupported type:2");
  // A null signature is reported as an error and not dereferenced.
  EXPECT_EQ(Verify(nullptr, Bytes(21, 0), Bytes(32, 0)).error().text(), "signature is nil");
}

TEST(SignatureRegistry, StartUpRegistersBothSchemes) {
  setUpChainLibrary();
  EXPECT_NE(registeredSigner(SigTypeSecp256k1), nullptr);
  EXPECT_NE(registeredSigner(SigTypeED25519), nullptr);
  // Type 2 can be read and written as CBOR, but start-up gives it no signer.
  EXPECT_EQ(registeredSigner(SigTypeBLS), nullptr);
}

}  // namespace
}  // namespace qel::chain

/*
 * Encodes and decodes three nested transaction records and computes two different hashes of the
 * innermost one. Each outer record writes an array head of 2, hands over to its base's writer and
 * then adds its own fields; the readers follow the same order. The first step that fails ends a
 * read with its error, and fields read before it keep their new values.
 */
#include "chain/transaction.hpp"

#include <fmt/format.h>

#include "chain/cbor_head.hpp"
#include "crypto/hex.hpp"
#include "crypto/sha.hpp"

namespace qel::chain {
namespace {

// The head of the signed and finished forms: an array of count 2.
Status readPairHead(ByteSource& source) {
  auto head = cbor::readHead(source);
  if (!head) return head.error();
  if (head->major != cbor::kMajorArray) return Error("cbor input should be of type array");
  if (head->value != 2) return Error("cbor input had wrong number of fields");
  return okStatus();
}

// Lowest byte first: 258 (0x0102) is appended as 02 01 and six zero bytes.
void appendLittleEndian(Bytes& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void Transaction::MarshalCBOR(ByteSink& sink) const {
  cbor::writeUint(sink, Version);
  // Type travels as a byte string of length 1, not as an integer, and the reader insists on both
  // the major type and that length.
  cbor::writeHead(sink, cbor::kMajorBytes, 1);
  sink.put(Type);
  From.MarshalCBOR(sink);
  To.MarshalCBOR(sink);
  cbor::writeUint(sink, Amount);
  cbor::writeUint(sink, Nonce);
  // The fee cap goes before the limit here, unlike in the struct and in Hash. Reordering these
  // writes would change the encoding, and SignHash with it.
  cbor::writeUint(sink, GasFeeCap);
  cbor::writeUint(sink, GasLimit);
  cbor::writeUint(sink, GasPrice);
  cbor::writeByteString(sink, Input);
}

Status Transaction::UnmarshalCBOR(ByteSource& source) {
  struct UintField {
    std::uint64_t* field;
    const char* wrongType;
  };
  // Reads consecutive integers into the listed fields in list order and stops at the first
  // failure, so each list must follow the order of MarshalCBOR.
  auto readFields = [&source](std::initializer_list<UintField> fields) -> Status {
    for (const auto& [field, wrongType] : fields) {
      auto value = cbor::readUint(source, wrongType);
      if (!value) return value.error();
      *field = *value;
    }
    return okStatus();
  };

  QEL_TRY(readFields({{&Version, "wrong type for uint64 field for Version "}}));

  auto typeHead = cbor::readHead(source);
  if (!typeHead) return typeHead.error();
  if (typeHead->major != cbor::kMajorBytes) return Error("expected byte array");
  if (typeHead->value != 1)
    return Error(fmt::format("t.Type: byte array length is wrong({})", typeHead->value));
  auto type = source.readByte();
  if (!type) return type.error();
  Type = *type;

  QEL_TRY(From.UnmarshalCBOR(source));
  QEL_TRY(To.UnmarshalCBOR(source));
  QEL_TRY(readFields({{&Amount, "wrong type for uint64 field for Amount"},
                      {&Nonce, "wrong type for uint64 field for Nonce"},
                      {&GasFeeCap, "wrong type for uint64 field for gas"},
                      {&GasLimit, "wrong type for uint64 field for gaslimit"},
                      {&GasPrice, "wrong type for uint64 field for  price"}}));

  auto inputHead = cbor::readHead(source);
  if (!inputHead) return inputHead.error();
  // The size is tested before the major type, so an oversized head of any type reports the size
  // error. Both tests come before the read, which therefore never asks for more than the limit.
  if (inputHead->value > kMaxInputLength)
    return Error(fmt::format("t.Input: byte array too large ({})", inputHead->value));
  if (inputHead->major != cbor::kMajorBytes) return Error("expected byte array");
  auto input = source.read(inputHead->value);
  if (!input) return input.error();
  Input.assign(input->begin(), input->end());
  return okStatus();
}

Bytes Transaction::Serialize() const {
  return cbor::marshalToBytes(*this);
}

// Serialize is not virtual, so this is the ten-item form even when called on a derived record:
// setting the Signature of a SignedTransaction does not change the hash it signs.
Hash32 Transaction::SignHash() const {
  return crypto::sha256(Serialize());
}

Hash32 Transaction::Hash() const {
  Bytes data;
  data.reserve(From.raw().size() + To.raw().size() + 6 * 8);
  data.insert(data.end(), From.raw().begin(), From.raw().end());
  data.insert(data.end(), To.raw().begin(), To.raw().end());
  // This order is part of the hash; GasFeeCap comes last here although it is encoded before
  // GasLimit.
  for (std::uint64_t value : {Version, Amount, Nonce, GasLimit, GasPrice, GasFeeCap})
    appendLittleEndian(data, value);
  return crypto::sha256(data);
}

std::string Transaction::HashToString() const {
  return crypto::toHex(Hash());
}

void SignedTransaction::MarshalCBOR(ByteSink& sink) const {
  cbor::writeHead(sink, cbor::kMajorArray, 2);
  // The qualified name picks the base's writer; without it the method would call itself without
  // end.
  Transaction::MarshalCBOR(sink);
  Signature.MarshalCBOR(sink);
}

Status SignedTransaction::UnmarshalCBOR(ByteSource& source) {
  QEL_TRY(readPairHead(source));
  QEL_TRY(Transaction::UnmarshalCBOR(source));
  return Signature.UnmarshalCBOR(source);
}

Bytes SignedTransaction::Serialize() const {
  return cbor::marshalToBytes(*this);
}

void FinishedTransaction::MarshalCBOR(ByteSink& sink) const {
  cbor::writeHead(sink, cbor::kMajorArray, 2);
  // The base writes its own array head, so a finished record starts with 82 82.
  SignedTransaction::MarshalCBOR(sink);
  cbor::writeUint(sink, GasUsed);
  cbor::writeUint(sink, BlockNum);
}

Status FinishedTransaction::UnmarshalCBOR(ByteSource& source) {
  QEL_TRY(readPairHead(source));
  QEL_TRY(SignedTransaction::UnmarshalCBOR(source));
  // Both fields share one error text, so the message does not tell which of them failed.
  for (std::uint64_t* field : {&GasUsed, &BlockNum}) {
    auto value = cbor::readUint(source, "wrong type for uint64 field");
    if (!value) return value.error();
    *field = *value;
  }
  return okStatus();
}

Bytes FinishedTransaction::Serialize() const {
  return cbor::marshalToBytes(*this);
}

Result<FinishedTransaction> DeserializeFinishedTransaction(ByteView bytes) {
  ByteSource source(bytes);
  // Filled locally, so a record left half read by an error is dropped and the caller gets the
  // error alone.
  FinishedTransaction tx;
  QEL_TRY(tx.UnmarshalCBOR(source));
  return tx;
}

}  // namespace qel::chain

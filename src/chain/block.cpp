/*
 * Converts a block to and from a flat run of CBOR items in one fixed order. The items carry no
 * field names, so the reader has to repeat the writer's sequence exactly; a change on one side
 * alone would put values into the wrong fields or fail on a major type. The cursor inside the
 * ByteSource is what links one reading step to the next, and the first failure ends the read.
 * Deserialize starts from a fresh block and returns it only after a complete read, so its caller
 * gets no half-filled record.
 */
#include "chain/block.hpp"

#include <iterator>
#include <string>

#include <fmt/format.h>

#include "chain/cbor_head.hpp"
#include "chain/loggers.hpp"

namespace qel::chain {
namespace {

using boost::multiprecision::cpp_int;

constexpr const char* kExpectedBytes = "expected byte array";

// Zero is tested first because export_bits gives one zero byte for it, while this form wants an
// empty string. Other values go out most significant byte first: 256 becomes the bytes 01 00
// behind the head 42.
void writeBigInt(ByteSink& sink, const cpp_int& value) {
  Bytes bytes;
  if (value != 0) export_bits(cpp_int(abs(value)), std::back_inserter(bytes), 8);
  cbor::writeByteString(sink, bytes);
}

Status readUint(ByteSource& source, std::uint64_t& field, const char* wrongType) {
  auto value = cbor::readUint(source, wrongType);
  if (!value) return value.error();
  field = *value;
  return okStatus();
}

Status readBytes(ByteSource& source, Bytes& field) {
  auto value = cbor::readByteString(source, kExpectedBytes);
  if (!value) return value.error();
  field = std::move(*value);
  return okStatus();
}

// Takes the digits straight from the input view, so no copy is made. Leading zero bytes are
// accepted: 00 05 reads as 5, though the writer would give just 05.
Status readBigInt(ByteSource& source, cpp_int& field) {
  auto head = cbor::readHead(source);
  if (!head) return head.error();
  if (head->major != cbor::kMajorBytes) return Error(kExpectedBytes);
  auto bytes = source.read(head->value);
  if (!bytes) return bytes.error();
  // Gives an empty string its value of 0, also when the field held a number before.
  field = 0;
  if (!bytes->empty()) import_bits(field, bytes->begin(), bytes->end(), 8);
  return okStatus();
}

}  // namespace

void Block::MarshalCBOR(ByteSink& sink) const {
  cbor::writeUint(sink, Height);
  cbor::writeByteString(sink, PrevHash);
  cbor::writeByteString(sink, Hash);
  cbor::writeUint(sink, Transactions.size());
  for (const auto& tx : Transactions) tx.MarshalCBOR(sink);
  cbor::writeByteString(sink, Root);
  cbor::writeByteString(sink, SnapRoot);
  cbor::writeUint(sink, Version);
  cbor::writeUint(sink, Timestamp);
  cbor::writeUint(sink, UsedTime);
  Miner.MarshalCBOR(sink);
  writeBigInt(sink, Difficulty);
  writeBigInt(sink, GlobalDifficulty);
  cbor::writeUint(sink, Nonce);
  cbor::writeUint(sink, GasLimit);
  cbor::writeUint(sink, GasUsed);
}

// After an error the fields read so far keep their new values and the later ones their old values,
// so the block should then be dropped.
Status Block::UnmarshalCBOR(ByteSource& source) {
  QEL_TRY(readUint(source, Height, "wrong type for uint64 field for height"));
  QEL_TRY(readBytes(source, PrevHash));
  QEL_TRY(readBytes(source, Hash));

  std::uint64_t count = 0;
  QEL_TRY(readUint(source, count, "wrong type for uint64 field for transactions(len)"));
  // Without this a reused block would keep its old transactions in front of the new ones.
  Transactions.clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    FinishedTransaction tx;
    QEL_TRY(tx.UnmarshalCBOR(source));
    Transactions.push_back(std::move(tx));
  }

  QEL_TRY(readBytes(source, Root));
  QEL_TRY(readBytes(source, SnapRoot));
  QEL_TRY(readUint(source, Version, "wrong type for uint64 field for version"));
  QEL_TRY(readUint(source, Timestamp, "wrong type for uint64 field for  Timestamp"));
  QEL_TRY(readUint(source, UsedTime, "wrong type for uint64 field for  UsedTime"));
  // Spelled out by hand so that the error is logged before it is passed on; under Deserialize the
  // same failure therefore gives two log lines.
  if (auto miner = Miner.UnmarshalCBOR(source); !miner) {
    SugarLogger().info(fmt::format("Miner.UnmarshalCBOR error:{}", miner.error().text()));
    return miner.error();
  }
  QEL_TRY(readBigInt(source, Difficulty));
  QEL_TRY(readBigInt(source, GlobalDifficulty));
  QEL_TRY(readUint(source, Nonce, "wrong type for uint64 field for nonce"));
  QEL_TRY(readUint(source, GasLimit, "wrong type for uint64 field for gaslimit"));
  QEL_TRY(readUint(source, GasUsed, "wrong type for uint64 field for  gaslimit"));
  return okStatus();
}

Bytes Block::Serialize() const {
  return cbor::marshalToBytes(*this);
}

Result<Block> Deserialize(ByteView bytes) {
  ByteSource source(bytes);
  Block block;
  if (auto status = block.UnmarshalCBOR(source); !status) {
    SugarLogger().info(fmt::format("Deserialize error:{}\n", status.error().text()));
    return status.error();
  }
  return block;
}

}  // namespace qel::chain

#pragma once
// The chain's block record and its CBOR form: fifteen groups, no array head:
//   Height, PrevHash, Hash, Transactions (a major type 0 count n, then n
//   FinishedTransaction forms), Root, SnapRoot, Version, Timestamp,
//   UsedTime, Miner (address form), Difficulty, GlobalDifficulty (byte
//   strings holding unsigned big-endian integers; empty is 0), Nonce,
//   GasLimit, GasUsed.
// The transaction count reserves nothing: the list grows as records are
// read, and a count beyond the records present ends with kEndOfInput.
//
// Difficulty and GlobalDifficulty are boost cpp_int values and must not be
// negative; the writer writes their minimal big-endian bytes (none for 0).

#include <cstdint>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

#include "chain/address.hpp"
#include "chain/byte_sink.hpp"
#include "chain/byte_source.hpp"
#include "chain/transaction.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain {

struct Block {
  std::uint64_t Height = 0;
  Bytes PrevHash;
  Bytes Hash;
  std::vector<FinishedTransaction> Transactions;
  Bytes Root;
  Bytes SnapRoot;
  std::uint64_t Version = 0;
  std::uint64_t Timestamp = 0;
  std::uint64_t UsedTime = 0;
  Address Miner;
  boost::multiprecision::cpp_int Difficulty;
  boost::multiprecision::cpp_int GlobalDifficulty;
  std::uint64_t Nonce = 0;
  std::uint64_t GasLimit = 0;
  std::uint64_t GasUsed = 0;

  void MarshalCBOR(ByteSink& sink) const;
  // Errors: "wrong type for uint64 field for height" (and for version,
  // " Timestamp", " UsedTime", nonce, gaslimit, " gaslimit"), "expected
  // byte array", "wrong type for uint64 field for transactions(len)", the
  // transaction and address readers' errors, kEndOfInput. A failing Miner
  // is logged through SugarLogger: "Miner.UnmarshalCBOR error:<text>".
  Status UnmarshalCBOR(ByteSource& source);
  Bytes Serialize() const;

  bool operator==(const Block&) const = default;
};

// Reads one Block from the start of the bytes, ignoring what follows. On
// error logs "Deserialize error:<text>\n" through SugarLogger.
Result<Block> Deserialize(ByteView bytes);

}  // namespace qel::chain

#pragma once
// Token records: their key texts, where pending ones wait, and how a numeric
// record is read.
//
//   creator      aKey(id)       = id                     creator's address text
//   balance      bKey(id, addr) = "b/" id addr           uint64
//   frozen       fKey(id, addr) = "F/" id addr           uint64
//   supply limit tKey(id, addr) = "t/" id creator        uint64
//   minted       cKey(id, addr) = "c/" id creator        uint64
//   p            pKey(id)       = "p/" id                uint64
//
// Committed creator records live in the key-value store under the token id;
// committed numeric records are the balances of record accounts in the
// account-state database, the account of a key being the SHA-1 digest of
// its text.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "chain/address.hpp"
#include "script/state_db.hpp"

namespace qel::script {

std::string aKey(std::string_view id);
std::string bKey(std::string_view id, std::string_view addr);
std::string fKey(std::string_view id, std::string_view addr);
std::string tKey(std::string_view id, std::string_view addr);
std::string cKey(std::string_view id, std::string_view addr);
std::string pKey(std::string_view id);

// The SHA-1 digest of a key text as 40 lower-case hex digits, and as the
// 20-byte address of its record account.
std::string sHA1(std::string_view key);
chain::CommonAddress recordAccount(std::string_view key);

// A numeric record's value: 8 bytes, little-endian, held as a text.
inline constexpr std::size_t kNumberSize = 8;
std::string encodeNumber(std::uint64_t value);
// Reads the first 8 bytes; a shorter text reads as if padded with zero bytes.
std::uint64_t decodeNumber(std::string_view bytes);

// The writes of a pending batch. Creator records and numeric records are
// kept apart: a token id may spell the same text as some numeric key
// ("b/GOLDA" is both), and the two must not overwrite or be read as each
// other.
struct PendingWrites {
  std::map<std::string, std::string> creators;  // token id -> creator address text
  std::map<std::string, std::string> numbers;   // key text -> encodeNumber(value)

  bool operator==(const PendingWrites&) const = default;
};

// The low 64 bits of the balance of a key's record account (0 when absent).
std::uint64_t sdbGet(const StateDb& sdb, std::string_view key);

// A numeric record: the pending value when there is one, else sdbGet.
std::uint64_t readNumber(const PendingWrites& mp, const StateDb& sdb, std::string_view key);

}  // namespace qel::script

/*
 * Names the token records and converts their numbers to and from bytes. Apart from the bare id of
 * aKey, a key is a tag, the token id and, where one is given, the address text; its SHA-1 digest
 * names the account whose balance holds the committed number. readNumber looks in the pending
 * writes first and falls back to that account, so changes not yet committed are seen.
 */
#include "script/records.hpp"

#include <limits>

#include "crypto/hex.hpp"
#include "crypto/sha.hpp"

namespace qel::script {
namespace {

std::string join(std::string_view tag, std::string_view id, std::string_view addr) {
  std::string key;
  key.reserve(tag.size() + id.size() + addr.size());
  key.append(tag).append(id).append(addr);
  return key;
}

}  // namespace

std::string aKey(std::string_view id) {
  return std::string(id);
}
std::string bKey(std::string_view id, std::string_view addr) {
  return join("b/", id, addr);
}
std::string fKey(std::string_view id, std::string_view addr) {
  return join("F/", id, addr);
}
std::string tKey(std::string_view id, std::string_view addr) {
  return join("t/", id, addr);
}
std::string cKey(std::string_view id, std::string_view addr) {
  return join("c/", id, addr);
}
std::string pKey(std::string_view id) {
  return join("p/", id, {});
}

std::string sHA1(std::string_view key) {
  return crypto::toHex(recordAccount(key));
}

chain::CommonAddress recordAccount(std::string_view key) {
  return crypto::sha1(asBytes(key));
}

std::string encodeNumber(std::uint64_t value) {
  std::string bytes(kNumberSize, '\0');
  // The lowest byte comes first: 258 starts with the bytes 2 and 1.
  for (std::size_t i = 0; i < kNumberSize; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::uint64_t decodeNumber(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kNumberSize && i < bytes.size(); ++i) {
    // The cast to unsigned char keeps bytes from 128 up from turning negative; bytes missing at
    // the end count as 0.
    value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return value;
}

std::uint64_t sdbGet(const StateDb& sdb, std::string_view key) {
  const Balance value = abs(sdb.balance(recordAccount(key)));
  // Keeps the low 64 bits of the magnitude: -5 reads as 5, and 2^64 + 3 reads as 3.
  return static_cast<std::uint64_t>(value & Balance(std::numeric_limits<std::uint64_t>::max()));
}

std::uint64_t readNumber(const PendingWrites& mp, const StateDb& sdb, std::string_view key) {
  auto it = mp.numbers.find(std::string(key));
  return it != mp.numbers.end() ? decodeNumber(it->second) : sdbGet(sdb, key);
}

}  // namespace qel::script

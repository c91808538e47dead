#pragma once
// RLP, the recursive length prefix encoding of Ethereum: byte strings,
// lists, and unsigned integers as big-endian byte strings without leading
// zeros.
//
// The reader is strict: it accepts only the one canonical encoding of each
// value (shortest length forms, a single byte below 0x80 not wrapped, no
// leading zeros in integers), refuses a declared length that runs past the
// input, and never reserves memory from a declared length: items are views
// into the input.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "eth/big_int.hpp"

namespace qel::eth::rlp {

// Writing: each function appends one item to `out`.
void appendBytes(Bytes& out, ByteView value);
void appendUint(Bytes& out, std::uint64_t value);
// The magnitude of `value` (callers pass non-negative values).
void appendBig(Bytes& out, const BigInt& value);
// A list whose payload is the concatenation of its encoded items.
void appendList(Bytes& out, ByteView payload);

Bytes encodeBytes(ByteView value);
Bytes encodeList(ByteView payload);

// Reading.
enum class Kind { String, List };

struct Item {
  Kind kind = Kind::String;
  ByteView payload;  // a view into the input that was read
};

// The item at the front of `input`; `rest` receives what follows it.
Result<Item> readItem(ByteView input, ByteView& rest);

// `input` must hold exactly one item and nothing after it.
Result<Item> decodeItem(ByteView input);

// Conversions of one item.
Result<Bytes> toBytes(const Item& item);
Result<std::uint64_t> toUint64(const Item& item);
Result<BigInt> toBig(const Item& item);

// The items of a list, one after the other.
class ListReader {
 public:
  // Error when the item is not a list.
  static Result<ListReader> of(const Item& item);

  bool atEnd() const { return rest_.empty(); }
  Result<Item> next();
  Result<Bytes> nextBytes();
  Result<std::uint64_t> nextUint64();
  Result<BigInt> nextBig();
  Result<ListReader> nextList();
  // A byte string of exactly N bytes.
  template <std::size_t N>
  Result<std::array<std::uint8_t, N>> nextFixed();
  // Error when items are left.
  Status finish() const;

 private:
  explicit ListReader(ByteView payload) : rest_(payload) {}
  Result<ByteView> nextStringPayload();
  ByteView rest_;
};

template <std::size_t N>
Result<std::array<std::uint8_t, N>> ListReader::nextFixed() {
  auto payload = nextStringPayload();
  if (!payload) return payload.error();
  if (payload->size() != N)
    return Error("rlp: byte string of " + std::to_string(payload->size()) + " bytes, want " +
                 std::to_string(N));
  std::array<std::uint8_t, N> out{};
  std::copy(payload->begin(), payload->end(), out.begin());
  return out;
}

}  // namespace qel::eth::rlp

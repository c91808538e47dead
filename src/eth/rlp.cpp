/*
 * Writes and reads RLP items. The writers append a header and then the payload, so a list's items
 * must be encoded before the list itself. Reading goes through readItem, which checks one header
 * and splits the input into a payload view and the rest; ListReader repeats this over a list's
 * payload, and the conversions turn an item into bytes or a number. Items and readers hold views,
 * so the input buffer must outlive them.
 */
#include "eth/rlp.hpp"

namespace qel::eth::rlp {
namespace {

constexpr std::uint8_t kStringOffset = 0x80;
constexpr std::uint8_t kListOffset = 0xc0;
constexpr std::size_t kShortLimit = 55;  // longest payload of the one-byte header

// Big-endian bytes of a length, without leading zeros.
Bytes lengthBytes(std::uint64_t length) {
  // A length of 0 gives no bytes, and 1024 gives 04 00. appendUint uses this for values too, so
  // the number 0 is written as the empty string, 0x80.
  Bytes out;
  for (; length != 0; length >>= 8) out.insert(out.begin(), static_cast<std::uint8_t>(length));
  return out;
}

void appendHeader(Bytes& out, std::uint8_t offset, std::size_t length) {
  if (length <= kShortLimit) {
    out.push_back(static_cast<std::uint8_t>(offset + length));
    return;
  }
  Bytes len = lengthBytes(length);
  // The head byte says how many length bytes follow: a 56-byte string starts with 0x80 + 55 + 1 =
  // 0xb8, then 0x38; a 1024-byte list starts with 0xf9, then 04 00.
  out.push_back(static_cast<std::uint8_t>(offset + kShortLimit + len.size()));
  out.insert(out.end(), len.begin(), len.end());
}

}  // namespace

void appendBytes(Bytes& out, ByteView value) {
  // A byte below 0x80 is its own encoding: 0x7f stays one byte, while 0x80 becomes 81 80.
  if (value.size() == 1 && value[0] < kStringOffset) {
    out.push_back(value[0]);
    return;
  }
  appendHeader(out, kStringOffset, value.size());
  out.insert(out.end(), value.begin(), value.end());
}

void appendUint(Bytes& out, std::uint64_t value) {
  appendBytes(out, lengthBytes(value));
}

void appendBig(Bytes& out, const BigInt& value) {
  appendBytes(out, bigToBytes(value));
}

void appendList(Bytes& out, ByteView payload) {
  appendHeader(out, kListOffset, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes encodeBytes(ByteView value) {
  Bytes out;
  appendBytes(out, value);
  return out;
}

Bytes encodeList(ByteView payload) {
  Bytes out;
  appendList(out, payload);
  return out;
}

Result<Item> readItem(ByteView input, ByteView& rest) {
  if (input.empty()) return Error("rlp: unexpected end of input");
  const std::uint8_t head = input[0];
  if (head < kStringOffset) {
    rest = input.subspan(1);
    return Item{Kind::String, input.first(1)};
  }
  const Kind kind = head < kListOffset ? Kind::String : Kind::List;
  const std::uint8_t offset = kind == Kind::String ? kStringOffset : kListOffset;
  // Ranges from 0 to 63 for both kinds: up to 55 it is the payload length itself, above that it
  // counts the length bytes.
  const std::size_t code = head - offset;
  std::size_t headerSize = 1;
  std::size_t length = code;
  if (code > kShortLimit) {
    const std::size_t lengthSize = code - kShortLimit;  // 1 to 8
    if (input.size() - 1 < lengthSize) return Error("rlp: unexpected end of input");
    if (input[1] == 0) return Error("rlp: length with leading zero bytes");
    std::uint64_t declared = 0;
    for (std::size_t i = 0; i < lengthSize; ++i) declared = declared << 8 | input[1 + i];
    if (declared <= kShortLimit) return Error("rlp: long length form for a length below 56");
    headerSize += lengthSize;
    // Compares with the bytes that remain instead of adding the header size to the declared
    // length, since that sum could wrap for a length near 2^64.
    if (declared > input.size() - headerSize)
      return Error("rlp: declared length exceeds the input");
    length = static_cast<std::size_t>(declared);
  } else if (length > input.size() - headerSize) {
    return Error("rlp: declared length exceeds the input");
  }
  ByteView payload = input.subspan(headerSize, length);
  if (kind == Kind::String && length == 1 && payload[0] < kStringOffset)
    return Error("rlp: single byte below 0x80 must not be wrapped");
  // Written only on success, so a failed read leaves the caller's view where it was.
  rest = input.subspan(headerSize + length);
  return Item{kind, payload};
}

Result<Item> decodeItem(ByteView input) {
  ByteView rest;
  auto item = readItem(input, rest);
  if (item && !rest.empty()) return Error("rlp: input continues after the item");
  return item;
}

Result<Bytes> toBytes(const Item& item) {
  if (item.kind != Kind::String) return Error("rlp: expected a byte string, found a list");
  return Bytes(item.payload.begin(), item.payload.end());
}

namespace {

// An empty payload passes and means zero; a single 00 byte is refused, which leaves zero with one
// form.
Result<ByteView> integerPayload(const Item& item) {
  if (item.kind != Kind::String) return Error("rlp: expected an integer, found a list");
  if (!item.payload.empty() && item.payload[0] == 0)
    return Error("rlp: integer with leading zero bytes");
  return item.payload;
}

}  // namespace

Result<std::uint64_t> toUint64(const Item& item) {
  auto payload = integerPayload(item);
  if (!payload) return payload.error();
  // Leading zeros are already refused, so more than 8 bytes means a value of at least 2^64.
  if (payload->size() > 8) return Error("rlp: integer does not fit in 64 bits");
  std::uint64_t value = 0;
  for (std::uint8_t b : *payload) value = value << 8 | b;
  return value;
}

Result<BigInt> toBig(const Item& item) {
  auto payload = integerPayload(item);
  if (!payload) return payload.error();
  return bigFromBytes(*payload);
}

Result<ListReader> ListReader::of(const Item& item) {
  if (item.kind != Kind::List) return Error("rlp: expected a list, found a byte string");
  return ListReader(item.payload);
}

Result<Item> ListReader::next() {
  if (rest_.empty()) return Error("rlp: list has too few items");
  // The same view can be input and output because readItem takes its input by value. A read that
  // succeeds moves rest_ past the item, even if the caller then finds it to be of the wrong kind.
  return readItem(rest_, rest_);
}

Result<ByteView> ListReader::nextStringPayload() {
  auto item = next();
  if (!item) return item.error();
  if (item->kind != Kind::String) return Error("rlp: expected a byte string, found a list");
  return item->payload;
}

Result<Bytes> ListReader::nextBytes() {
  auto item = next();
  if (!item) return item.error();
  return toBytes(*item);
}

Result<std::uint64_t> ListReader::nextUint64() {
  auto item = next();
  if (!item) return item.error();
  return toUint64(*item);
}

Result<BigInt> ListReader::nextBig() {
  auto item = next();
  if (!item) return item.error();
  return toBig(*item);
}

Result<ListReader> ListReader::nextList() {
  auto item = next();
  if (!item) return item.error();
  // The new reader walks the nested payload on its own; this one already stands after the whole
  // nested list.
  return of(*item);
}

Status ListReader::finish() const {
  // Reading the expected fields does not reveal extra ones, so callers with a fixed layout call
  // this after the last field.
  if (!rest_.empty()) return Error("rlp: list has too many items");
  return okStatus();
}

}  // namespace qel::eth::rlp

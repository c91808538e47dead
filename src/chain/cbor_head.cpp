/*
 * Packs a major type and an argument into a CBOR head and unpacks it again. Integers and byte
 * strings go through writeHead and readHead, so the choice of size and the refusal of longer forms
 * sit in one place. For major types 0 to 6 the reader accepts just the size the writer would pick,
 * which leaves one valid head per value.
 */
#include "chain/cbor_head.hpp"

#include <string>

namespace qel::chain::cbor {
namespace {

Error fail(std::string_view text) {
  return Error(std::string(text));
}

// The smallest value that needs a head of 1 + 2^k argument bytes.
constexpr std::uint64_t kShortestFloor[4] = {24, 0x100, 0x10000, 0x100000000};

// Major type 7: a simple value in the one-byte extension starts at 32 (24 to
// 31 are reserved); the longer arguments are float bits, never a count.
constexpr std::uint64_t kSimpleValueFloor = 32;

// The argument took 2^k bytes. For 18 17, k is 0 and 23 is below 24, so it is refused; 19 01 00
// has k = 1 and 256 reaches the floor, so it passes.
bool shortest(std::uint8_t major, int k, std::uint64_t value) {
  if (major != kMajorSimple) return value >= kShortestFloor[k];
  return k != 0 || value >= kSimpleValueFloor;
}

}  // namespace

// The major type fills the top three bits and must be at most 7. As an example, 500 is 0x1f4 and
// needs two bytes: with major type 0 the output is 19 01 f4.
void writeHead(ByteSink& sink, std::uint8_t major, std::uint64_t value) {
  const std::uint8_t top = static_cast<std::uint8_t>(major << 5);
  if (value < 24) {
    sink.put(static_cast<std::uint8_t>(top | value));
    return;
  }
  int bytes = value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffff ? 4 : 8;
  std::uint8_t info = bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27;
  sink.put(static_cast<std::uint8_t>(top | info));
  for (int i = bytes - 1; i >= 0; --i) sink.put(static_cast<std::uint8_t>(value >> (8 * i)));
}

void writeNull(ByteSink& sink) {
  sink.put(kNull);
}

Result<Head> readHead(ByteSource& source) {
  auto first = source.readByte();
  if (!first) return first.error();
  Head head;
  head.major = static_cast<std::uint8_t>(*first >> 5);
  const std::uint8_t info = *first & 0x1f;
  if (info < 24) {
    head.value = info;
    return head;
  }
  if (info == 31) return fail(kIndefinite);
  if (info > 27) return fail(kReservedInfo);
  const int k = info - 24;  // argument of 1, 2, 4 or 8 bytes
  auto argument = source.read(std::uint64_t{1} << k);
  if (!argument) return argument.error();
  // Big-endian: each round shifts the earlier bytes up by eight bits. At most eight bytes come in,
  // so none is shifted out.
  for (std::uint8_t b : *argument) head.value = head.value << 8 | b;
  if (!shortest(head.major, k, head.value)) return fail(kNotShortest);
  return head;
}

void writeUint(ByteSink& sink, std::uint64_t value) {
  writeHead(sink, kMajorUnsigned, value);
}

Result<std::uint64_t> readUint(ByteSource& source, std::string_view wrongType) {
  auto head = readHead(source);
  if (!head) return head.error();
  if (head->major != kMajorUnsigned) return fail(wrongType);
  return head->value;
}

void writeByteString(ByteSink& sink, ByteView bytes) {
  writeHead(sink, kMajorBytes, bytes.size());
  sink.write(bytes);
}

Result<Bytes> readByteString(ByteSource& source, std::string_view wrongType) {
  auto head = readHead(source);
  if (!head) return head.error();
  if (head->major != kMajorBytes) return fail(wrongType);
  auto bytes = source.read(head->value);
  if (!bytes) return bytes.error();
  return Bytes(bytes->begin(), bytes->end());
}

}  // namespace qel::chain::cbor

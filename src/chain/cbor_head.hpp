#pragma once
// CBOR heads (RFC 8949) as the chain records use them, and the two simple
// items built on them: unsigned integers and byte strings.
//
// A head is written in its shortest form. The reader refuses
//   - input that ends early:                 kEndOfInput
//   - a head longer than its value needs:     kNotShortest (major types 0-6;
//     in major type 7 a simple value below 32 after 0xf8)
//   - additional information 28, 29 or 30:    kReservedInfo
//   - additional information 31:              kIndefinite
// Other major type 7 heads (null 0xf6, simple values, floats) are returned
// as they are, so that a record reader can refuse them with its own text.

#include <cstdint>
#include <string_view>

#include "chain/byte_sink.hpp"
#include "chain/byte_source.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::chain::cbor {

inline constexpr std::uint8_t kMajorUnsigned = 0;
inline constexpr std::uint8_t kMajorBytes = 2;
inline constexpr std::uint8_t kMajorArray = 4;
inline constexpr std::uint8_t kMajorSimple = 7;
inline constexpr std::uint8_t kNull = 0xf6;

inline constexpr std::string_view kNotShortest = "cbor head not in shortest form";
inline constexpr std::string_view kReservedInfo = "cbor head with reserved additional information";
inline constexpr std::string_view kIndefinite = "indefinite length not allowed";

struct Head {
  std::uint8_t major = 0;   // 0..7
  std::uint64_t value = 0;  // the argument: integer, length or count
  bool operator==(const Head&) const = default;
};

void writeHead(ByteSink& sink, std::uint8_t major, std::uint64_t value);
void writeNull(ByteSink& sink);
Result<Head> readHead(ByteSource& source);

// Major type 0.
void writeUint(ByteSink& sink, std::uint64_t value);
// A head of major type 0, or Error(wrongType).
Result<std::uint64_t> readUint(ByteSource& source, std::string_view wrongType);

// Major type 2: head, then the bytes.
void writeByteString(ByteSink& sink, ByteView bytes);
// A head of major type 2 (else Error(wrongType)) and that many bytes, which
// must be present (else kEndOfInput) before they are copied.
Result<Bytes> readByteString(ByteSource& source, std::string_view wrongType);

// The bytes a record's MarshalCBOR writes, collected in memory.
template <class Record>
Bytes marshalToBytes(const Record& record) {
  Bytes out;
  ByteSink sink(out);
  record.MarshalCBOR(sink);
  return out;
}

// Writes a record that may be absent: CBOR null for none.
template <class Record>
void marshalOrNull(const Record* record, ByteSink& sink) {
  if (record == nullptr)
    writeNull(sink);
  else
    record->MarshalCBOR(sink);
}

}  // namespace qel::chain::cbor

/*
 * Converts transactions to and from their RLP forms. For writing, unsignedFields builds the shared
 * payload, encodeBinary adds the signature or encodeForSigning the legacy chain id, and envelope
 * puts the list head and type byte in front. For reading, the decoders strip the outer form and
 * pick the struct, and readFields fills it. readFields must take fields in the order
 * unsignedFields writes them, so a change to one needs the same change in the other.
 */
#include "eth/transaction_codec.hpp"

#include <type_traits>

#include "crypto/keccak.hpp"
#include "eth/rlp.hpp"

namespace qel::eth {
namespace {

// ---- writing ----

void appendTo(Bytes& out, const std::optional<EvmAddress>& to) {
  // No recipient is written as an empty string, 0x80, which takeTo reads back as an empty
  // optional.
  if (to)
    rlp::appendBytes(out, *to);
  else
    rlp::appendBytes(out, {});
}

void appendAccessList(Bytes& out, const AccessList& list) {
  // Built from the inside out, because a list header needs the finished payload's length: keys
  // first, then the address with its key list, then the list of tuples.
  Bytes tuples;
  for (const AccessTuple& tuple : list) {
    Bytes keys;
    for (const Hash32& key : tuple.storageKeys) rlp::appendBytes(keys, key);
    Bytes fields;
    rlp::appendBytes(fields, tuple.address);
    rlp::appendList(fields, keys);
    rlp::appendList(tuples, fields);
  }
  rlp::appendList(out, tuples);
}

// Used with if constexpr, so code for a field that T lacks is discarded at compile time instead of
// failing to build.
template <class T>
constexpr bool kIsLegacy = std::is_same_v<T, LegacyTx>;

// Yields 2 for every T except AccessListTx, LegacyTx included, so it may be read only for typed
// transactions.
template <class T>
constexpr std::uint8_t kTypeByte =
    std::is_same_v<T, AccessListTx> ? std::uint8_t{1} : std::uint8_t{2};

template <class T>
constexpr bool kIsDynamicFee = std::is_same_v<T, DynamicFeeTx>;

// The fields before the signature, each an RLP item, without a list head.
template <class T>
Bytes unsignedFields(const T& tx) {
  Bytes out;
  if constexpr (!kIsLegacy<T>) rlp::appendBig(out, tx.chainId);
  rlp::appendUint(out, tx.nonce);
  if constexpr (kIsDynamicFee<T>) {
    rlp::appendBig(out, tx.gasTipCap);
    rlp::appendBig(out, tx.gasFeeCap);
  } else {
    rlp::appendBig(out, tx.gasPrice);
  }
  rlp::appendUint(out, tx.gas);
  appendTo(out, tx.to);
  rlp::appendBig(out, tx.value);
  rlp::appendBytes(out, tx.data);
  // An empty access list still takes its place, as the empty list 0xc0.
  if constexpr (!kIsLegacy<T>) appendAccessList(out, tx.accessList);
  return out;
}

// The type byte (typed only) and the RLP list of `payload`.
template <class T>
Bytes envelope(const Bytes& payload) {
  Bytes out;
  // The type byte is a raw byte outside the list, not a field of it.
  if constexpr (!kIsLegacy<T>) out.push_back(kTypeByte<T>);
  rlp::appendList(out, payload);
  return out;
}

// ---- reading ----

template <class T>
Status take(Result<T> result, T& out) {
  // Splits a Result into a Status and a stored value; on an error, out keeps what it had.
  if (!result) return result.error();
  out = std::move(result.value());
  return okStatus();
}

Status takeTo(rlp::ListReader& list, std::optional<EvmAddress>& to) {
  auto bytes = list.nextBytes();
  if (!bytes) return bytes.error();
  // Empty means contract creation. Twenty zero bytes are an ordinary address and stay distinct
  // from it.
  if (bytes->empty()) {
    to.reset();
    return okStatus();
  }
  if (bytes->size() != 20)
    return Error("rlp: recipient of " + std::to_string(bytes->size()) + " bytes, want 20 or none");
  EvmAddress address{};
  std::copy(bytes->begin(), bytes->end(), address.begin());
  to = address;
  return okStatus();
}

Status takeAccessList(rlp::ListReader& list, AccessList& out) {
  auto tuples = list.nextList();
  if (!tuples) return tuples.error();
  out.clear();
  while (!tuples->atEnd()) {
    auto fields = tuples->nextList();
    if (!fields) return fields.error();
    AccessTuple tuple;
    QEL_TRY(take(fields->nextFixed<20>(), tuple.address));
    auto keys = fields->nextList();
    if (!keys) return keys.error();
    // Can run before the keys are read, because fields has already moved past the nested key list.
    // It refuses a tuple with a third element.
    QEL_TRY(fields->finish());
    while (!keys->atEnd()) {
      Hash32 key{};
      QEL_TRY(take(keys->nextFixed<32>(), key));
      tuple.storageKeys.push_back(key);
    }
    out.push_back(std::move(tuple));
  }
  return okStatus();
}

// The fields in their order, then V, R, S, and nothing after them.
template <class T>
Result<Transaction> readFields(rlp::ListReader list) {
  T tx;
  if constexpr (!kIsLegacy<T>) QEL_TRY(take(list.nextBig(), tx.chainId));
  QEL_TRY(take(list.nextUint64(), tx.nonce));
  if constexpr (kIsDynamicFee<T>) {
    QEL_TRY(take(list.nextBig(), tx.gasTipCap));
    QEL_TRY(take(list.nextBig(), tx.gasFeeCap));
  } else {
    QEL_TRY(take(list.nextBig(), tx.gasPrice));
  }
  QEL_TRY(take(list.nextUint64(), tx.gas));
  QEL_TRY(takeTo(list, tx.to));
  QEL_TRY(take(list.nextBig(), tx.value));
  QEL_TRY(take(list.nextBytes(), tx.data));
  if constexpr (!kIsLegacy<T>) QEL_TRY(takeAccessList(list, tx.accessList));
  // Only the integer form is checked here, so an unsigned transaction with three zeros decodes as
  // well. senderSignature tests the ranges.
  QEL_TRY(take(list.nextBig(), tx.v));
  QEL_TRY(take(list.nextBig(), tx.r));
  QEL_TRY(take(list.nextBig(), tx.s));
  QEL_TRY(list.finish());
  return Transaction(std::move(tx));
}

Result<Transaction> readLegacy(const rlp::Item& item) {
  auto list = rlp::ListReader::of(item);
  if (!list) return list.error();
  return readFields<LegacyTx>(*list);
}

// A type byte followed by one RLP list and nothing else.
Result<Transaction> readTyped(ByteView input) {
  // Also covers empty input, so reading the type byte below stays in bounds.
  if (input.size() <= 1) return Error("rlp: typed transaction too short");
  const std::uint8_t type = input[0];
  if (type != 1 && type != 2)
    return Error("transaction type " + std::to_string(type) + " not supported");
  auto item = rlp::decodeItem(input.subspan(1));
  if (!item) return item.error();
  auto list = rlp::ListReader::of(*item);
  if (!list) return list.error();
  return type == 1 ? readFields<AccessListTx>(*list) : readFields<DynamicFeeTx>(*list);
}

}  // namespace

Bytes encodeBinary(const Transaction& tx) {
  return std::visit(
      [](const auto& inner) {
        using T = std::decay_t<decltype(inner)>;
        Bytes payload = unsignedFields(inner);
        rlp::appendBig(payload, inner.v);
        rlp::appendBig(payload, inner.r);
        rlp::appendBig(payload, inner.s);
        return envelope<T>(payload);
      },
      tx.inner());
}

Bytes encodeRlp(const Transaction& tx) {
  Bytes binary = encodeBinary(tx);
  // The wrapper adds a string header: a typed binary form of 120 bytes gets b8 78 in front. A
  // legacy transaction is already an RLP item.
  return tx.type() == TxType::Legacy ? binary : rlp::encodeBytes(binary);
}

Result<Transaction> decodeRlp(ByteView input) {
  auto item = rlp::decodeItem(input);
  if (!item) return item.error();
  // A bare typed form never gets here: its type byte reads as a complete one-byte item, and
  // decodeItem refuses the list that follows.
  if (item->kind == rlp::Kind::List) return readLegacy(*item);
  return readTyped(item->payload);
}

Result<Transaction> decodeBinary(ByteView input) {
  // List heads start at 0xc0, well above the type bytes 1 and 2, so the first byte tells the forms
  // apart. Empty input goes to readTyped, which reports it as too short.
  if (!input.empty() && input[0] >= 0xc0) {
    auto item = rlp::decodeItem(input);
    if (!item) return item.error();
    return readLegacy(*item);
  }
  return readTyped(input);
}

Hash32 transactionHash(const Transaction& tx) {
  // The hash covers V, R and S, so signing changes it, but not the string wrapper that encodeRlp
  // adds.
  return crypto::keccak256(encodeBinary(tx));
}

Bytes encodeForSigning(const Transaction& tx, const BigInt& chainId) {
  return std::visit(
      [&chainId](const auto& inner) {
        using T = std::decay_t<decltype(inner)>;
        Bytes payload = unsignedFields(inner);
        if constexpr (kIsLegacy<T>) {
          // The chain id and two zeros stand where V, R and S would be; for chain id 1 they add
          // the bytes 01 80 80. Binding the chain id into the hash keeps the signature from being
          // valid on another chain.
          if (!chainId.is_zero()) {
            rlp::appendBig(payload, chainId);
            rlp::appendUint(payload, 0);
            rlp::appendUint(payload, 0);
          }
        }
        return envelope<T>(payload);
      },
      tx.inner());
}

}  // namespace qel::eth

/*
 * Reads the params of an Ethereum JSON-RPC call into typed values, giving an error text where a
 * value has the wrong form. The free readers each check one JsonValue and build on textOf, which
 * refuses anything but a string. EthRpcParams finds a value by position and passes it through read
 * to one of those readers, so the position is put before the error in one place. Nothing is kept
 * between calls: the class holds only a reference to the request's JSON, which must outlive it.
 */
#include "devnode/eth_rpc_params.hpp"

#include <algorithm>

#include "common/hex_digit.hpp"
#include "crypto/hex.hpp"
#include "eth/prefixed_hex.hpp"

namespace qel::devnode {
namespace {

// The view points into the string held by `value`, so it is good only as long as that value.
// `want` is the expected form, worded to follow "want ".
Result<std::string_view> textOf(const JsonValue& value, std::string_view want) {
  if (const std::string* text = value.string()) return std::string_view(*text);
  return Error("want " + std::string(want));
}

// "0x" and 1 to `maxDigits` hex digits, no leading zero unless alone.
Result<std::string_view> quantityDigits(const JsonValue& value, std::size_t maxDigits) {
  // One text serves a value that is not a string, a missing prefix, a bad digit and a leading
  // zero, so the caller learns the expected form whichever check failed.
  const std::string want = "a quantity (\"0x\" and hex digits without leading zeros)";
  auto text = textOf(value, want);
  if (!text) return text.error();
  std::string_view digits = *text;
  if (!digits.starts_with("0x") && !digits.starts_with("0X")) return Error(want);
  digits.remove_prefix(2);
  const bool hex = std::all_of(digits.begin(), digits.end(),
                               [](char c) { return qel::hexDigitValue(c) >= 0; });
  // "0x0" passes, while "0x" (no digits) and "0x00" or "0x01" (leading zero) are refused.
  if (digits.empty() || !hex || (digits.size() > 1 && digits.front() == '0')) return Error(want);
  // Tested after the form, so that a well-formed but long number gets an error of its own. A digit
  // is 4 bits: 16 digits give "at most 64 bits".
  if (digits.size() > maxDigits)
    return Error("quantity too large: at most " + std::to_string(maxDigits * 4) + " bits");
  return digits;
}

// `size` counts bytes, so 20 asks for 40 hex digits. The decoder's own error is replaced by the
// `want` text.
Result<Bytes> fixedBytes(const JsonValue& value, std::size_t size, std::string_view want) {
  auto text = textOf(value, want);
  if (!text) return text.error();
  auto bytes = eth::decodeFixedHex(*text, size);
  if (!bytes) return Error("want " + std::string(want));
  return bytes;
}

}  // namespace

Result<std::uint64_t> quantityOf(const JsonValue& value) {
  // Sixteen digits are exactly 64 bits, so the sum below cannot overflow. "0x1f" gives 1, then 1 *
  // 16 + 15 = 31.
  auto digits = quantityDigits(value, 16);
  if (!digits) return digits.error();
  std::uint64_t out = 0;
  for (char c : *digits) out = out * 16 + static_cast<std::uint64_t>(qel::hexDigitValue(c));
  return out;
}

Result<eth::BigInt> bigQuantityOf(const JsonValue& value) {
  auto digits = quantityDigits(value, 64);
  if (!digits) return digits.error();
  eth::BigInt out = 0;
  for (char c : *digits) out = out * 16 + qel::hexDigitValue(c);
  return out;
}

Result<Bytes> dataOf(const JsonValue& value) {
  const std::string want = "data (\"0x\" and two hex digits a byte)";
  auto text = textOf(value, want);
  if (!text) return text.error();
  auto bytes = eth::decodePrefixedHex(*text);
  if (!bytes) return Error(want);
  return bytes;
}

Result<eth::EvmAddress> addressOf(const JsonValue& value) {
  auto bytes = fixedBytes(value, 20, "an address (\"0x\" and 40 hex digits)");
  if (!bytes) return bytes.error();
  eth::EvmAddress out{};
  // The copy checks no bound itself: the size asked of fixedBytes has to match the array's.
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

Result<Hash32> hashOf(const JsonValue& value) {
  auto bytes = fixedBytes(value, 32, "a hash (\"0x\" and 64 hex digits)");
  if (!bytes) return bytes.error();
  Hash32 out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

Result<BlockTag> blockTagOf(const JsonValue& value) {
  const std::string want =
      "want a block number or tag (latest, pending, earliest, safe, finalized)";
  const std::string* text = value.string();
  if (text == nullptr) return Error(want);
  // The three names give equal BlockTags (number 0 in each), so callers cannot tell them apart and
  // need no case for each.
  if (*text == "latest" || *text == "safe" || *text == "finalized")
    return BlockTag{BlockTag::Kind::latest, 0};
  if (*text == "pending") return BlockTag{BlockTag::Kind::pending, 0};
  if (*text == "earliest") return BlockTag{BlockTag::Kind::earliest, 0};
  // Tags are tried first, and what is left must be a quantity. Its own error is dropped for the
  // wider text, since the sender may have meant a tag; a number over 64 bits gets that text too.
  auto number = quantityOf(value);
  if (!number) return Error(want);
  return BlockTag{BlockTag::Kind::number, *number};
}

Status EthRpcParams::atMost(std::size_t count) const {
  const JsonValue::Array* list = params_.array();
  // Params that are not an array count as one.
  const std::size_t given = list ? list->size() : 1;
  if (given <= count) return okStatus();
  return Error("want at most " + std::to_string(count) + (count == 1 ? " param" : " params") +
               ", got " + std::to_string(given));
}

const JsonValue* EthRpcParams::at(std::size_t index) const {
  const JsonValue::Array* list = params_.array();
  // A JSON null in the array counts as absent, so a caller can skip a parameter and still give a
  // later one. The pointer leads into the request's JSON.
  if (list == nullptr || index >= list->size() || (*list)[index].isNull()) return nullptr;
  return &(*list)[index];
}

// Callers name T and pass a reader taking a JsonValue and returning Result<T>. The fallback stands
// in only for an absent value: one that is present but malformed is an error even where a fallback
// exists.
template <class T, class Read>
Result<T> EthRpcParams::read(std::size_t index, Read reader, std::optional<T> fallback) const {
  const std::string name = "param " + std::to_string(index);
  const JsonValue* value = at(index);
  if (value == nullptr) {
    if (fallback) return *fallback;
    if (params_.members() != nullptr) return Error("want params as an array");
    return Error("missing " + name);
  }
  Result<T> out = reader(*value);
  // Joins position and reason, as in "param 0: want true or false".
  if (!out) return Error(name + ": " + out.error().text());
  return out;
}

Result<std::uint64_t> EthRpcParams::quantity(std::size_t index) const {
  return read<std::uint64_t>(index, quantityOf);
}

Result<Bytes> EthRpcParams::data(std::size_t index) const {
  return read<Bytes>(index, dataOf);
}

Result<eth::EvmAddress> EthRpcParams::address(std::size_t index) const {
  return read<eth::EvmAddress>(index, addressOf);
}

Result<Hash32> EthRpcParams::hash(std::size_t index) const {
  return read<Hash32>(index, hashOf);
}

Result<std::string> EthRpcParams::text(std::size_t index) const {
  return read<std::string>(index, [](const JsonValue& value) -> Result<std::string> {
    if (const std::string* text = value.string()) return *text;
    return Error("want a string");
  });
}

Result<bool> EthRpcParams::flag(std::size_t index, std::optional<bool> fallback) const {
  return read<bool>(
      index,
      [](const JsonValue& value) -> Result<bool> {
        if (const bool* flag = value.boolean()) return *flag;
        return Error("want true or false");
      },
      fallback);
}

Result<BlockTag> EthRpcParams::block(std::size_t index, std::optional<BlockTag> fallback) const {
  return read<BlockTag>(index, blockTagOf, fallback);
}

Result<const JsonValue*> EthRpcParams::object(std::size_t index) const {
  // The result is a pointer into the request's JSON, not a copy, so it must not be used after that
  // JSON is gone.
  return read<const JsonValue*>(index, [](const JsonValue& value) -> Result<const JsonValue*> {
    if (value.members() != nullptr) return &value;
    return Error("want an object");
  });
}

}  // namespace qel::devnode

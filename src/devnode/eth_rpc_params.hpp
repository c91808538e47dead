#pragma once
// The positional parameters of one JSON-RPC call, read in the forms the
// Ethereum JSON-RPC interface gives them: "0x" quantities without leading
// zeros, "0x" data of whole bytes, 20-byte addresses, 32-byte hashes, block
// tags. Every error text names the parameter's position, e.g. "param 1:
// want a block number or tag".

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "devnode/json_value.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"

namespace qel::devnode {

// "latest", "safe" and "finalized" are the newest sealed block here.
struct BlockTag {
  enum class Kind { latest, pending, earliest, number };
  Kind kind = Kind::latest;
  std::uint64_t number = 0;
  bool operator==(const BlockTag&) const = default;
};

// Reads one value (of a parameter, or of a member of one).
Result<std::uint64_t> quantityOf(const JsonValue& value);
Result<eth::BigInt> bigQuantityOf(const JsonValue& value);  // below 2^256
Result<Bytes> dataOf(const JsonValue& value);
Result<eth::EvmAddress> addressOf(const JsonValue& value);
Result<Hash32> hashOf(const JsonValue& value);
Result<BlockTag> blockTagOf(const JsonValue& value);

class EthRpcParams {
 public:
  // `params` as the request has it: an array, or an object (which no
  // method here takes: every read then fails).
  explicit EthRpcParams(const JsonValue& params) : params_(params) {}

  // Error "want at most <n> params, got <m>" (or "want ... param").
  Status atMost(std::size_t count) const;

  // Parameter `index`; a missing one (or null) is an error
  // "missing param <index>", or with `fallback` that value.
  Result<std::uint64_t> quantity(std::size_t index) const;
  Result<Bytes> data(std::size_t index) const;
  Result<eth::EvmAddress> address(std::size_t index) const;
  Result<Hash32> hash(std::size_t index) const;
  Result<std::string> text(std::size_t index) const;
  Result<bool> flag(std::size_t index, std::optional<bool> fallback = {}) const;
  Result<BlockTag> block(std::size_t index, std::optional<BlockTag> fallback = {}) const;
  // An object parameter.
  Result<const JsonValue*> object(std::size_t index) const;

 private:
  // The parameter, or none when absent or null.
  const JsonValue* at(std::size_t index) const;
  template <class T, class Read>
  Result<T> read(std::size_t index, Read reader, std::optional<T> fallback = {}) const;

  const JsonValue& params_;
};

}  // namespace qel::devnode

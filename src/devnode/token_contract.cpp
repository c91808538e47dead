/*
 * Serves a token from ABI call data by dispatching on its first four bytes. Queries go through
 * call, which reads stored fields; a transfer goes through prepare, which makes the checks and
 * builds the log without changing state, and then apply, which moves the balances. transact chains
 * these two steps. apply repeats no check, so the balances must still be those that prepare saw.
 */
#include "devnode/token_contract.hpp"

#include <algorithm>

#include "crypto/hex.hpp"
#include "eth/erc20.hpp"

namespace qel::devnode {
namespace {

constexpr std::uint32_t kBalanceOf = 0x70a08231;
constexpr std::uint32_t kDecimals = 0x313ce567;
constexpr std::uint32_t kTotalSupply = 0x18160ddd;
constexpr std::uint32_t kSymbol = 0x95d89b41;
constexpr std::uint32_t kName = 0x06fdde03;
constexpr std::uint32_t kTransfer = 0xa9059cbb;

Bytes word(const BigInt& value) {
  return eth::bigToPaddedBytes(value, 32);
}

Hash32 addressWord(const EvmAddress& address) {
  Hash32 out{};
  // Offset 12 right-aligns the 20 address bytes in the 32-byte word, leaving the upper 12 zero.
  std::copy(address.begin(), address.end(), out.begin() + 12);
  return out;
}

// The text must have a two-character prefix and decode to at most 32 bytes: the decoding result is
// unwrapped unchecked and copied without a bound.
Hash32 topicOf(std::string_view prefixedHex) {
  Hash32 out{};
  const Bytes bytes = crypto::fromHex(prefixedHex.substr(2)).value();
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Needs at least four bytes, so callers test the size first.
std::uint32_t selectorOf(ByteView input) {
  return std::uint32_t{input[0]} << 24 | std::uint32_t{input[1]} << 16 |
         std::uint32_t{input[2]} << 8 | input[3];
}

// Must pass before arguments are sliced, because subspan does no bounds check of its own. Two
// argument words want 4 + 64 = 68 bytes.
Status checkLength(ByteView input, std::string_view function, std::size_t words) {
  const std::size_t want = 4 + 32 * words;
  if (input.size() == want) return okStatus();
  return Error("invalid call data for " + std::string(function) + ": want " + std::to_string(want) +
               " bytes, got " + std::to_string(input.size()));
}

// The address in argument word `index`.
Result<EvmAddress> addressArgument(ByteView input, std::size_t index) {
  const ByteView argument = input.subspan(4 + 32 * index, 32);
  if (std::any_of(argument.begin(), argument.begin() + 12, [](std::uint8_t b) { return b != 0; }))
    return Error("invalid address argument");
  EvmAddress out{};
  std::copy(argument.begin() + 12, argument.end(), out.begin());
  return out;
}

// An ABI string return value: offset, length, the bytes padded to a word.
Bytes abiString(std::string_view text) {
  Bytes out = word(32);
  Bytes length = word(text.size());
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), text.begin(), text.end());
  // The outer remainder turns a padding of 32 into 0 when the text already fills its words. A
  // 3-byte text gets 29 zeros, 96 bytes in all; an empty one stays at 64.
  out.resize(out.size() + (32 - text.size() % 32) % 32, 0);
  return out;
}

}  // namespace

TokenContract::TokenContract(EvmAddress address, std::string symbol, unsigned decimals,
                             BigInt supply, const EvmAddress& holder)
    : address_(address),
      symbol_(std::move(symbol)),
      decimals_(decimals),
      supply_(std::move(supply)) {
  // A zero supply stores nothing, since the defaulted equality would tell a zero entry from an
  // absent one.
  if (supply_ != 0) balances_[holder] = supply_;
}

BigInt TokenContract::balanceOf(const EvmAddress& holder) const {
  const auto found = balances_.find(holder);
  return found == balances_.end() ? BigInt(0) : found->second;
}

Result<Bytes> TokenContract::call(ByteView input) const {
  if (input.size() < 4) return Error("invalid call data: want a 4-byte function selector");
  switch (selectorOf(input)) {
    case kBalanceOf: {
      QEL_TRY(checkLength(input, "balanceOf(address)", 1));
      auto holder = addressArgument(input, 0);
      if (!holder) return holder.error();
      return word(balanceOf(*holder));
    }
    case kDecimals:
      QEL_TRY(checkLength(input, "decimals()", 0));
      return word(decimals_);
    case kTotalSupply:
      QEL_TRY(checkLength(input, "totalSupply()", 0));
      return word(supply_);
    case kSymbol:
      QEL_TRY(checkLength(input, "symbol()", 0));
      return abiString(symbol_);
    case kName:
      QEL_TRY(checkLength(input, "name()", 0));
      return abiString(symbol_);
    case kTransfer:
      return Error("transfer(address,uint256) changes state: send a transaction");
    default:
      return Error("unknown function selector 0x" + crypto::toHex(input.first(4)));
  }
}

Result<eth::EvmLog> TokenContract::transact(const EvmAddress& sender, ByteView input) {
  auto move = prepare(sender, input);
  if (!move) return move.error();
  apply(*move);
  return std::move(move->log);
}

Result<TokenContract::Move> TokenContract::prepare(const EvmAddress& sender, ByteView input) const {
  if (input.size() < 4 || selectorOf(input) != kTransfer) {
    // Input shorter than four bytes fails inside call, so the selector can be sliced below.
    // Malformed queries get their own error before the read-only one.
    if (auto readOnly = call(input); !readOnly) return readOnly.error();
    return Error("function 0x" + crypto::toHex(input.first(4)) + " is read-only: use a call");
  }
  QEL_TRY(checkLength(input, "transfer(address,uint256)", 2));
  auto recipient = addressArgument(input, 0);
  if (!recipient) return recipient.error();
  if (*recipient == EvmAddress{}) return Error("transfer to the zero address");
  const BigInt amount = eth::bigFromBytes(input.subspan(36, 32));
  const BigInt have = balanceOf(sender);
  // Checked for transfers to oneself too. A zero amount passes for a sender without an entry and
  // still yields a log.
  if (have < amount)
    return Error("insufficient token balance: need " + amount.str() + ", have " + have.str());
  Move move{sender, *recipient, amount, {}};
  move.log.Address = address_;
  move.log.Topics = {topicOf(eth::kTransferEventSignature), addressWord(sender),
                     addressWord(*recipient)};
  move.log.Data = word(amount);
  return move;
}

void TokenContract::apply(const Move& move) {
  // Without this return, a zero amount would create a zero entry for a new recipient; a transfer
  // to oneself leaves the balance unchanged.
  if (move.amount == 0 || move.to == move.from) return;
  const BigInt have = balanceOf(move.from);
  if (have == move.amount)
    balances_.erase(move.from);
  else
    balances_[move.from] = have - move.amount;
  // A new recipient's entry starts at zero through operator[].
  balances_[move.to] += move.amount;
}

Bytes abiTrue() {
  return word(1);
}

}  // namespace qel::devnode

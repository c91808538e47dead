/*
 * Builds the starting state of the development chain from its settings. The two parsers turn text
 * into token settings and coin amounts, with limits checked before values are narrowed.
 * makeGenesis then derives and funds the keys, creates the tokens and fills in the genesis block.
 * That order is needed: the first key holds the tokens, the Root hashes keys and tokens, and the
 * block hash comes last.
 */
#include "devnode/genesis.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "crypto/keccak.hpp"
#include "crypto/sha.hpp"
#include "devnode/block_hash.hpp"

namespace qel::devnode {
namespace {

constexpr std::uint32_t kMaxAccountsPerScheme = 1000;

Error tokenError(std::string_view text, std::string_view reason) {
  return Error("invalid token " + std::string(text) + ": " + std::string(reason));
}

// A decimal text of whole numbers, bounded before it is read.
bool readWhole(std::string_view digits, eth::BigInt& out) {
  // 2^256 - 1 has 78 digits, so longer texts cannot be of use and are turned away before the big
  // number is built.
  if (digits.empty() || digits.size() > 78) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = eth::BigInt(std::string(digits));
  return true;
}

// The address is the last 20 bytes of the hash. With the index in the text, two tokens of the same
// symbol get different addresses, and moving a token in the list changes its address.
EvmAddress tokenAddress(std::string_view seed, std::size_t index, std::string_view symbol) {
  const std::string text = "qel-devnode token " + std::string(seed) + ' ' + std::to_string(index) +
                           ' ' + std::string(symbol);
  const Hash32 hash = crypto::keccak256(asBytes(text));
  EvmAddress out{};
  std::copy(hash.end() - 20, hash.end(), out.begin());
  return out;
}

// The genesis Root: a hash of everything the genesis state holds, so that a
// state file made with other settings is told apart.
Bytes allocationRoot(const Genesis& genesis) {
  Bytes preimage;
  const auto put = [&](ByteView bytes) {
    preimage.insert(preimage.end(), bytes.begin(), bytes.end());
  };
  const std::string balance = std::to_string(genesis.balanceUnits) + ';';
  for (const auto& key : genesis.keys) {
    put(key.account);
    put(asBytes(balance));
  }
  for (const auto& token : genesis.tokens) {
    put(token.address);
    put(token.holder);
    // The separators keep neighbouring fields apart: without them symbol "A1" with 8 decimals and
    // symbol "A" with 18 would both give "A18".
    put(asBytes(token.settings.symbol + ';' + std::to_string(token.settings.decimals) + ';' +
                token.settings.supply.str() + ';'));
  }
  const Hash32 root = crypto::sha256(preimage);
  return Bytes(root.begin(), root.end());
}

}  // namespace

Result<TokenSettings> parseTokenSettings(std::string_view text) {
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  // Exactly two colons are accepted. In "GOLD:18:1000" they stand at 4 and 7, so the decimals are
  // the 2 characters from 5 and the supply starts at 8.
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos)
    return tokenError(text, "want SYMBOL:DECIMALS:SUPPLY");
  TokenSettings settings;
  settings.symbol = std::string(text.substr(0, first));
  const std::string_view decimals = text.substr(first + 1, second - first - 1);
  const std::string_view supply = text.substr(second + 1);
  if (settings.symbol.empty() || settings.symbol.size() > 11 ||
      !std::all_of(settings.symbol.begin(), settings.symbol.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
    return tokenError(text, "symbol must be 1 to 11 letters or digits");
  eth::BigInt value;
  // Compared as a big number first, so a huge value cannot wrap into the allowed range when
  // converted to unsigned.
  if (!readWhole(decimals, value) || value > kMaxTokenDecimals)
    return tokenError(text, "decimals must be 0 to 36");
  settings.decimals = value.convert_to<unsigned>();
  const eth::BigInt limit = eth::BigInt(1) << 256;
  // The limit applies to base units, not to the number typed: 1000 with 18 decimals counts as
  // 10^21. The supply is multiplied only if it could be read.
  if (!readWhole(supply, settings.supply) ||
      settings.supply * boost::multiprecision::pow(eth::BigInt(10), settings.decimals) >= limit)
    return tokenError(text, "supply must be a whole number below 2^256 base units");
  return settings;
}

Result<std::uint64_t> parseQelText(std::string_view text) {
  const Error error(
      "want a decimal number of Qel with at most 11 decimals, at most "
      "184467440.73709551615");
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  eth::BigInt wholeValue, fractionValue;
  // Digits are needed on both sides of a point, so ".5" and "5." are refused, while "5" is fine.
  // The length check also keeps 11 - fraction.size() below from wrapping.
  if (!readWhole(whole, wholeValue) || fraction.size() > 11 ||
      (point != std::string_view::npos && !readWhole(fraction, fractionValue)))
    return error;
  // The fraction is scaled to 11 places: "1.5" gives 5 * 10^10 on top of one whole Qel.
  const eth::BigInt units =
      wholeValue * kUnitsPerQel +
      fractionValue * boost::multiprecision::pow(eth::BigInt(10), 11 - fraction.size());
  if (units > std::numeric_limits<std::uint64_t>::max()) return error;
  return units.convert_to<std::uint64_t>();
}

Result<Genesis> makeGenesis(const GenesisSettings& settings) {
  if (settings.secp256k1Accounts > kMaxAccountsPerScheme ||
      settings.ed25519Accounts > kMaxAccountsPerScheme)
    return Error("at most 1000 accounts per scheme");
  // The holder is the first key, which is a secp256k1 key only if at least one was asked for.
  if (!settings.tokens.empty() && settings.secp256k1Accounts == 0)
    return Error("at least one secp256k1 account is needed to hold the tokens");
  Genesis genesis;
  genesis.balanceUnits = settings.balanceUnits;
  const auto addKeys = [&](KeyScheme scheme, std::uint32_t count) -> Status {
    for (std::uint32_t i = 0; i < count; ++i) {
      // The index starts at 0 for each scheme, so asking for more accounts of one scheme leaves
      // the inputs of the other keys unchanged.
      auto key = deriveDevKey(scheme, settings.seed, i);
      if (!key) return key.error();
      QEL_TRY(genesis.state.fund(key->account, settings.balanceUnits));
      genesis.keys.push_back(std::move(*key));
    }
    return okStatus();
  };
  QEL_TRY(addKeys(KeyScheme::secp256k1, settings.secp256k1Accounts));
  QEL_TRY(addKeys(KeyScheme::ed25519, settings.ed25519Accounts));
  for (std::size_t i = 0; i < settings.tokens.size(); ++i) {
    GenesisToken token{settings.tokens[i],
                       tokenAddress(settings.seed, i, settings.tokens[i].symbol),
                       genesis.keys.front().account};
    // The contract counts in base units, while the settings keep the whole supply: 5 with 2
    // decimals becomes 500.
    const eth::BigInt units = token.settings.supply *
                              boost::multiprecision::pow(eth::BigInt(10), token.settings.decimals);
    genesis.state.addToken(TokenContract(token.address, token.settings.symbol,
                                         token.settings.decimals, units, token.holder));
    genesis.tokens.push_back(std::move(token));
  }
  chain::Block& block = genesis.block;
  block.PrevHash = Bytes(32, 0);
  // Needs the complete key and token lists, and must be set before blockHash() reads the block.
  block.Root = allocationRoot(genesis);
  block.Miner = chain::ZeroAddress;
  block.GasLimit = kBlockGasLimit;
  const Hash32 hash = blockHash(block);
  block.Hash = Bytes(hash.begin(), hash.end());
  return genesis;
}

}  // namespace qel::devnode

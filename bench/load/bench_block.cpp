/*
 * Builds a block in memory whose content depends only on the transaction count and the development
 * genesis. lookupBlock signs a single token call, then fills the transaction list by index and
 * puts that call into the EVM payload of every odd one. The small functions before it turn
 * addresses, amounts and indexes into the 32-byte words that logs hold. Block hashes and the
 * transactions' own signatures are filler, so the block serves decoding and rendering but not
 * verification. A failure in genesis or signing goes back to the caller as the error.
 */
#include "bench_block.hpp"

#include <cstdint>
#include <string>

#include "devnode/genesis.hpp"
#include "eth/erc20.hpp"
#include "eth/evm_contract_writer.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::bench {
namespace {

using eth::EvmAddress;

constexpr std::uint64_t kChainId = 2559;
// Serves both as an amount of gas and as the gas price.
constexpr std::uint64_t kGas = 21000;
constexpr std::uint64_t kBlockHeight = 7;

// 32 bytes of `tag`, the last 8 of them `index` big-endian.
Hash32 filled(std::uint8_t tag, std::uint64_t index) {
  Hash32 out{};
  out.fill(tag);
  // Index 258 (0x0102) puts 2 into out[31] and 1 into out[30]; out[24] to out[29] become 0 and the
  // earlier bytes keep the tag.
  for (int i = 0; i < 8; ++i) out[31 - i] = std::uint8_t(index >> (8 * i));
  return out;
}

Hash32 topicOf(const EvmAddress& address) {
  Hash32 topic{};
  // An address is 20 bytes, so it starts at offset 12 and the zeros before it pad the topic to 32.
  std::copy(address.begin(), address.end(), topic.begin() + 12);
  return topic;
}

Hash32 transferTopic() {
  Hash32 topic{};
  const auto bytes = eth::decodePrefixedHex(eth::kTransferEventSignature);
  if (bytes) std::copy(bytes->begin(), bytes->end(), topic.begin());
  return topic;
}

eth::EvmLog transferLog(const EvmAddress& contract, const EvmAddress& from, const EvmAddress& to,
                        std::uint64_t amount, std::uint64_t index) {
  eth::EvmLog log;
  log.Address = contract;
  log.Topics = {transferTopic(), topicOf(from), topicOf(to)};
  // Tag 0 clears the upper 24 bytes, so the word reads as the plain number `amount`.
  const Hash32 word = filled(0, amount);  // one uint256 word
  log.Data.assign(word.begin(), word.end());
  log.BlockNumber = kBlockHeight;
  log.TxHash = filled(0x11, index);
  log.TxIndex = index;
  log.BlockHash = filled(0x22, kBlockHeight);
  log.Index = index;
  return log;
}

}  // namespace

// Uses keys[0] to keys[2] and the first token, so the genesis must supply at least three accounts
// and one token.
Result<chain::Block> lookupBlock(std::size_t transactions) {
  auto genesis = devnode::makeGenesis(devnode::GenesisSettings{});
  if (!genesis) return genesis.error();
  const auto& keys = genesis->keys;
  const devnode::DevKey& holder = keys.front();
  const EvmAddress contract = genesis->tokens.front().address;

  // One signed token transfer carried by every EVM payload: the reader
  // decodes it again for each transaction.
  eth::LegacyTx call;
  call.gasPrice = kGas;
  call.gas = 60000;
  call.to = contract;
  call.value = eth::BigInt("1500000000000000000");
  call.data = eth::transferCallData(keys[1].account, eth::BigInt("1500000000000000000"));
  auto signedCall = eth::signTransaction(call, kChainId, holder.privateKey.view());
  if (!signedCall) return signedCall.error();
  const std::string raw = eth::encodePrefixedHex(eth::encodeRlp(*signedCall));

  chain::Block block;
  block.Height = kBlockHeight;
  block.PrevHash = Bytes(32, 1);
  block.Hash = Bytes(32, 2);
  block.Miner = chain::ZeroAddress;
  block.GasLimit = 30'000'000;
  for (std::size_t i = 0; i < transactions; ++i) {
    // Senders walk round the list of keys and each pays the next one; the modulo lets the last key
    // pay the first.
    const devnode::DevKey& from = keys[i % keys.size()];
    const devnode::DevKey& to = keys[(i + 1) % keys.size()];
    chain::FinishedTransaction tx;
    tx.From = from.address;
    tx.To = to.address;
    tx.Amount = 100'000'000'000 + i;
    tx.Nonce = i;
    tx.GasLimit = tx.GasFeeCap = tx.GasPrice = kGas;
    // The length follows the sender's scheme, 64 bytes for ed25519 and 65 otherwise, so block
    // sizes are realistic. The content is the low byte of i repeated.
    tx.Signature = chain::Signature{
        static_cast<std::uint8_t>(from.scheme),
        Bytes(from.scheme == devnode::KeyScheme::ed25519 ? 64 : 65, std::uint8_t(i))};
    if (i % 2 == 1) {
      tx.Type = 2;
      eth::EvmContract evm;
      evm.EthData = raw;
      evm.MsgHash = Bytes(32, 3);
      evm.Operation = "call";
      evm.Origin = holder.account;
      evm.ContractAddr = contract;
      evm.CallInput = call.data;
      // The 32-byte word 1, which is how an ERC-20 transfer returns true.
      evm.Ret = "0x0000000000000000000000000000000000000000000000000000000000000001";
      evm.Status = true;
      // Log indexes come from the transaction's position: transaction 3 gets logs 6 and 7. They
      // are unique in the block but skip the numbers of the native transfers.
      evm.Logs.push_back(transferLog(contract, holder.account, keys[1].account, i, 2 * i));
      evm.Logs.push_back(transferLog(contract, keys[1].account, keys[2].account, i, 2 * i + 1));
      const std::string json = eth::encodeEvmData(evm);
      // Input carries the payload's JSON text as raw bytes.
      tx.Input.assign(json.begin(), json.end());
    }
    tx.GasUsed = kGas;
    tx.BlockNum = kBlockHeight;
    block.GasUsed += kGas;
    block.Transactions.push_back(std::move(tx));
  }
  return block;
}

}  // namespace qel::bench

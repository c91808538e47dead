/*
 * Converts the chain's transactions, logs and blocks into the JSON objects that Ethereum clients
 * expect. ethViewOf first brings native transfers and token calls to one common view, and the
 * transaction and receipt writers work from that view alone. Where a transaction sits in a block
 * comes separately, as a TxPlace. blockObject puts these parts together for a whole block and
 * merges the logs into one bloom filter.
 */
#include "devnode/eth_rpc_objects.hpp"

#include "crypto/hex.hpp"
#include "crypto/keccak.hpp"
#include "eth/eth_signature.hpp"
#include "eth/evm_contract.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/transaction_codec.hpp"

namespace qel::devnode {
namespace {

constexpr std::size_t kBloomBytes = 256;
const Hash32 kZeroHash{};
// Keccak-256 of the RLP of an empty list: the hash of no uncles.
constexpr std::string_view kNoUncles =
    "0x1dcc4de8dec75d7aab85b567b6ccd41ad312451b948a7413f0a142fd40d49347";

std::string addressText(const eth::EvmAddress& address) {
  return eth::checksumAddress(address);
}

std::string quantityText(std::uint64_t value) {
  return eth::encodeQuantity(value);
}

// Sets up to three bits for an item. Each of the first three byte pairs of its hash, read
// big-endian and cut to 11 bits, is a bit number counted from the end of the filter. The pair
// 0x0123 is 291, so it sets bit 3 of byte 255 - 36 = 219.
void addToBloom(Bytes& bloom, ByteView item) {
  const Hash32 hash = crypto::keccak256(item);
  for (std::size_t i = 0; i < 6; i += 2) {
    const unsigned bit = ((static_cast<unsigned>(hash[i]) << 8) | hash[i + 1]) & 2047u;
    bloom[kBloomBytes - 1 - bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
}

JsonValue addressOrNull(const std::optional<eth::EvmAddress>& address) {
  if (!address) return nullptr;
  return addressText(*address);
}

}  // namespace

std::string quantityText(const eth::BigInt& value) {
  // Zero needs its own case: without a non-zero digit, the search below would find no position to
  // cut from.
  if (value == 0) return "0x0";
  std::string digits = crypto::toHex(eth::bigToBytes(value));
  // Whole bytes give an even number of digits, but a quantity has no leading zeros: 256 is 0100 in
  // bytes and becomes "0x100".
  const auto first = digits.find_first_not_of('0');
  return "0x" + digits.substr(first);
}

std::string hashText(const Hash32& hash) {
  return eth::encodePrefixedHex(hash);
}

// Aligns the bytes to the right: shorter input is padded with zeros in front, longer input keeps
// its last bytes. 01 02 03 ends up in the last three bytes, and empty input gives the zero hash.
Hash32 blockHashOf(const Bytes& bytes) {
  Hash32 out{};
  const std::size_t size = std::min(bytes.size(), out.size());
  std::copy(bytes.end() - static_cast<std::ptrdiff_t>(size), bytes.end(),
            out.end() - static_cast<std::ptrdiff_t>(size));
  return out;
}

Result<EthTransactionView> ethViewOf(const chain::FinishedTransaction& tx) {
  EthTransactionView view;
  view.gasUsed = tx.GasUsed;
  // Empty input marks a native transfer, which has no Ethereum transaction inside. It goes by the
  // chain's own hash, its amount is scaled by kWeiPerUnit, and the signature fields are zero.
  if (tx.Input.empty()) {
    auto from = tx.From.NewCommonAddr();
    if (!from) return from.error();
    auto to = tx.To.NewCommonAddr();
    if (!to) return to.error();
    view.hash = tx.Hash();
    view.from = *from;
    view.to = *to;
    view.nonce = tx.Nonce;
    view.gas = tx.GasLimit;
    view.gasPrice = tx.GasPrice;
    view.value = eth::BigInt(tx.Amount) * kWeiPerUnit;
    view.v = view.r = view.s = 0;
    return view;
  }
  auto evm = eth::DecodeEvmData(tx.Input);
  if (!evm) return evm.error();
  // The local variable shares its name with the namespace. The eth:: calls below still work,
  // because a name before :: is looked up without regard to variables.
  auto eth = eth::DecodeEthData(evm->EthData);
  if (!eth) return eth.error();
  // The hash is that of the embedded Ethereum transaction, the one its sender knows, not that of
  // the chain transaction around it.
  view.hash = eth::transactionHash(*eth);
  view.from = evm->Origin;
  view.to = eth->to();
  view.nonce = eth->nonce();
  view.gas = eth->gas();
  view.gasPrice = eth->gasPrice();
  view.value = eth->value();
  view.input = eth->data();
  view.v = eth->v();
  view.r = eth->r();
  view.s = eth->s();
  view.status = evm->Status;
  for (const auto& log : evm->Logs)
    if (log) view.logs.push_back(*log);
  return view;
}

// Falls back to the chain's own hash when the transaction cannot be read, as blockObject does for
// its list, so both name it alike.
Hash32 ethHashOf(const chain::FinishedTransaction& tx) {
  auto view = ethViewOf(tx);
  return view ? view->hash : tx.Hash();
}

// Address and topics go in, the log's data does not. No logs give 256 zero bytes.
Bytes logsBloom(const std::vector<eth::EvmLog>& logs) {
  Bytes bloom(kBloomBytes, 0);
  for (const auto& log : logs) {
    addToBloom(bloom, log.Address);
    for (const auto& topic : log.Topics) addToBloom(bloom, topic);
  }
  return bloom;
}

JsonValue transactionObject(const EthTransactionView& tx, const std::optional<TxPlace>& place) {
  return JsonValue::object({
      {"hash", hashText(tx.hash)},
      {"nonce", quantityText(tx.nonce)},
      {"blockHash", place ? JsonValue(hashText(place->blockHash)) : JsonValue()},
      {"blockNumber", place ? JsonValue(quantityText(place->height)) : JsonValue()},
      {"transactionIndex", place ? JsonValue(quantityText(place->index)) : JsonValue()},
      {"from", addressText(tx.from)},
      {"to", addressOrNull(tx.to)},
      {"value", quantityText(tx.value)},
      {"gas", quantityText(tx.gas)},
      {"gasPrice", quantityText(tx.gasPrice)},
      {"input", eth::encodePrefixedHex(tx.input)},
      {"type", "0x0"},
      {"chainId", "0x9ff"},
      {"v", quantityText(tx.v)},
      {"r", quantityText(tx.r)},
      {"s", quantityText(tx.s)},
  });
}

// Block, transaction and index are taken from the log itself, so the log must already carry its
// place.
JsonValue logObject(const eth::EvmLog& log) {
  JsonValue::Array topics;
  for (const auto& topic : log.Topics) topics.push_back(hashText(topic));
  return JsonValue::object({
      {"address", addressText(log.Address)},
      {"topics", std::move(topics)},
      {"data", eth::encodePrefixedHex(log.Data)},
      {"blockNumber", quantityText(log.BlockNumber)},
      {"transactionHash", hashText(log.TxHash)},
      {"transactionIndex", quantityText(log.TxIndex)},
      {"blockHash", hashText(log.BlockHash)},
      {"logIndex", quantityText(log.Index)},
      {"removed", log.Removed},
  });
}

// The place is not optional here, as it is for a transaction: a receipt exists only for a sealed
// one. The cumulative gas has to come from the caller, since it depends on the transactions before
// this one.
JsonValue receiptObject(const EthTransactionView& tx, const TxPlace& place,
                        std::uint64_t cumulativeGasUsed) {
  JsonValue::Array logs;
  for (const auto& log : tx.logs) logs.push_back(logObject(log));
  return JsonValue::object({
      {"transactionHash", hashText(tx.hash)},
      {"transactionIndex", quantityText(place.index)},
      {"blockHash", hashText(place.blockHash)},
      {"blockNumber", quantityText(place.height)},
      {"from", addressText(tx.from)},
      {"to", addressOrNull(tx.to)},
      {"cumulativeGasUsed", quantityText(cumulativeGasUsed)},
      {"gasUsed", quantityText(tx.gasUsed)},
      {"effectiveGasPrice", quantityText(tx.gasPrice)},
      {"contractAddress", nullptr},
      {"logs", std::move(logs)},
      {"logsBloom", eth::encodePrefixedHex(logsBloom(tx.logs))},
      {"status", tx.status ? "0x1" : "0x0"},
      {"type", "0x0"},
  });
}

JsonValue blockObject(const chain::Block& block, bool fullTransactions) {
  const Hash32 hash = blockHashOf(block.Hash);
  JsonValue::Array transactions;
  std::vector<eth::EvmLog> logs;
  for (std::size_t i = 0; i < block.Transactions.size(); ++i) {
    const chain::FinishedTransaction& tx = block.Transactions[i];
    auto view = ethViewOf(tx);
    if (!view) {
      // An unreadable transaction still takes its position in the list, as a plain hash even when
      // full objects were asked for. It adds no logs to the block's bloom.
      transactions.push_back(hashText(tx.Hash()));
      continue;
    }
    // Gathered whether or not full objects are wanted, as the block's bloom needs them either way.
    logs.insert(logs.end(), view->logs.begin(), view->logs.end());
    if (fullTransactions)
      transactions.push_back(transactionObject(*view, TxPlace{block.Height, i, hash}));
    else
      transactions.push_back(hashText(view->hash));
  }
  // A miner address that cannot be converted is shown as the zero address, so the block can still
  // be answered.
  auto miner = block.Miner.NewCommonAddr();
  return JsonValue::object({
      {"number", quantityText(block.Height)},
      {"hash", hashText(hash)},
      {"parentHash", hashText(blockHashOf(block.PrevHash))},
      {"nonce", "0x0000000000000000"},
      {"mixHash", hashText(kZeroHash)},
      {"sha3Uncles", kNoUncles},
      {"logsBloom", eth::encodePrefixedHex(logsBloom(logs))},
      {"transactionsRoot", hashText(kZeroHash)},
      {"stateRoot", hashText(kZeroHash)},
      {"receiptsRoot", hashText(kZeroHash)},
      {"miner", addressText(miner ? *miner : eth::EvmAddress{})},
      {"difficulty", "0x0"},
      {"totalDifficulty", "0x0"},
      {"extraData", "0x"},
      {"size", quantityText(block.Serialize().size())},
      {"gasLimit", quantityText(block.GasLimit)},
      {"gasUsed", quantityText(block.GasUsed)},
      {"timestamp", quantityText(block.Timestamp)},
      {"transactions", std::move(transactions)},
      {"uncles", JsonValue::Array()},
  });
}

}  // namespace qel::devnode

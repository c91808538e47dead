#include "api/tx_events.hpp"

#include <string>

#include "crypto/hex.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"
#include "eth/erc20.hpp"

namespace qel::api {
namespace {

// The event addresses carry the mainnet prefix and protocol 0 marker on every network.
constexpr std::string_view kEventAddressPrefix = "Qel0";

std::string topicAddress(const Hash32& topic) {
  return std::string(kEventAddressPrefix) + crypto::toHex(ByteView(topic).last(20));
}

}  // namespace

std::vector<EventLog> transferEvents(const eth::EvmContract& payload) {
  std::vector<EventLog> events;
  for (const auto& entry : payload.Logs) {
    if (!entry || entry->Topics.empty()) continue;
    if ("0x" + crypto::toHex(entry->Topics[0]) != eth::kTransferEventSignature) continue;
    if (entry->Topics.size() < 3) continue;
    events.push_back(EventLog{eth::checksumAddress(entry->Address), topicAddress(entry->Topics[1]),
                              topicAddress(entry->Topics[2]),
                              eth::bigFromBytes(entry->Data).str()});
  }
  return events;
}

std::optional<eth::EvmContract> evmPayload(ByteView input) {
  // An empty Input is no JSON document; it is not handed to the reader at all.
  if (input.empty()) return std::nullopt;
  auto payload = eth::DecodeEvmData(input);
  if (!payload) return std::nullopt;
  return std::move(payload).value();
}

std::vector<EventLog> transferEvents(ByteView input) {
  const auto payload = evmPayload(input);
  return payload ? transferEvents(*payload) : std::vector<EventLog>();
}

}  // namespace qel::api

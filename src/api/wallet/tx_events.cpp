#include "api/wallet/tx_events.hpp"

#include <algorithm>
#include <string>

#include "crypto/hex.hpp"
#include "eth/address.hpp"
#include "eth/big_int.hpp"
#include "eth/erc20.hpp"

namespace qel::api::wallet {
namespace {

// The event addresses carry the mainnet prefix and protocol 0 marker on every network.
constexpr std::string_view kEventAddressPrefix = "Qel0";

std::string topicAddress(const Hash32& topic) {
  std::string text;
  text.reserve(kEventAddressPrefix.size() + 40);
  text.append(kEventAddressPrefix).append(crypto::toHex(ByteView(topic).last(20)));
  return text;
}

// The Transfer signature as the 32 bytes whose "0x" text it is: a topic
// whose lower-case text equals the signature holds exactly these bytes.
const Hash32& transferTopic() {
  static const Hash32 topic = [] {
    Hash32 bytes{};
    const auto digits = crypto::fromHex(eth::kTransferEventSignature.substr(2));
    if (digits && digits->size() == bytes.size())
      std::copy(digits->begin(), digits->end(), bytes.begin());
    return bytes;
  }();
  return topic;
}

}  // namespace

std::vector<EventLog> transferEvents(const eth::EvmContract& payload) {
  std::vector<EventLog> events;
  for (const auto& entry : payload.Logs) {
    if (!entry || entry->Topics.empty()) continue;
    if (entry->Topics[0] != transferTopic()) continue;
    if (entry->Topics.size() < 3) continue;
    events.push_back(EventLog{eth::checksumAddress(entry->Address), topicAddress(entry->Topics[1]),
                              topicAddress(entry->Topics[2]),
                              eth::bigFromBytes(entry->Data).str()});
  }
  return events;
}

std::optional<eth::EvmContract> evmPayload(ByteView input) {
  // A native transfer's Input is empty: no JSON document, so the parser is skipped.
  if (input.empty()) return std::nullopt;
  auto payload = eth::DecodeEvmData(input);
  if (!payload) return std::nullopt;
  return std::move(payload).value();
}

std::vector<EventLog> transferEvents(ByteView input) {
  const auto payload = evmPayload(input);
  return payload ? transferEvents(*payload) : std::vector<EventLog>();
}

}  // namespace qel::api::wallet

#pragma once
// The API records of the lookups: TxData, one native transaction in a flat
// text form, and EventLog, one ERC-20 Transfer event it carries. Their JSON
// keys are the field names, in field order; "Log" is always a list.

#include <cstdint>
#include <string>
#include <vector>

#include "api/json/encode.hpp"

namespace qel::api::wallet {

struct EventLog {
  std::string ContractAddr;  // "0x" and 40 hex digits, EIP-55
  std::string FromAddr;      // "Qel0" and 40 lower-case hex digits
  std::string ToAddr;
  std::string Amount;  // decimal, unscaled

  bool operator==(const EventLog&) const = default;
};

struct TxData {
  std::uint64_t BlockNum = 0;
  std::string FromAddr;
  std::string ToAddr;
  std::string Value;
  std::string Hash;
  std::string TxType;
  std::vector<EventLog> Log;

  bool operator==(const TxData&) const = default;
};

void writeJson(JsonWriter& w, const EventLog& event);
void writeJson(JsonWriter& w, const TxData& tx);

}  // namespace qel::api::wallet

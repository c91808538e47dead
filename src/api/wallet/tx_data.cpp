/*
 * Writes the lookup records as JSON objects; the order of the writeMember calls sets the order of
 * the keys, and the keys are literals, so renaming a field does not change the output.
 */
#include "api/wallet/tx_data.hpp"

namespace qel::api::wallet {

void writeJson(JsonWriter& w, const EventLog& event) {
  w.beginObject();
  writeMember(w, "ContractAddr", event.ContractAddr);
  writeMember(w, "FromAddr", event.FromAddr);
  writeMember(w, "ToAddr", event.ToAddr);
  writeMember(w, "Amount", event.Amount);
  w.endObject();
}

void writeJson(JsonWriter& w, const TxData& tx) {
  w.beginObject();
  writeMember(w, "BlockNum", tx.BlockNum);
  writeMember(w, "FromAddr", tx.FromAddr);
  writeMember(w, "ToAddr", tx.ToAddr);
  writeMember(w, "Value", tx.Value);
  writeMember(w, "Hash", tx.Hash);
  writeMember(w, "TxType", tx.TxType);
  writeMember(w, "Log", tx.Log);
  w.endObject();
}

}  // namespace qel::api::wallet

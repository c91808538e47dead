/*
 * Checks all numeric records before the first write, then stores the creators and sets the
 * balances last, so a failed Set returns with no balance changed.
 */
#include "script/apply.hpp"

namespace qel::script {

Status applyPending(const PendingWrites& mp, StoreTransaction& db, StateDb& sdb) {
  for (const auto& [key, value] : mp.numbers) {
    if (value.size() != kNumberSize) return Error(kBadPendingNumber + key);
  }
  for (const auto& [id, creator] : mp.creators) {
    QEL_TRY(db.Set(asBytes(aKey(id)), asBytes(creator)));
  }
  for (const auto& [key, value] : mp.numbers) {
    sdb.setBalance(recordAccount(key), Balance(decodeNumber(value)));
  }
  return okStatus();
}

}  // namespace qel::script

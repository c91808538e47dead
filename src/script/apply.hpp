#pragma once
// Commits an accepted pending batch: creator records to the key-value store
// under the token id, numeric records as the balances of their record
// accounts.

#include "common/result.hpp"
#include "script/records.hpp"
#include "script/state_db.hpp"
#include "script/store.hpp"

namespace qel::script {

inline constexpr const char* kBadPendingNumber = "pending record is not 8 bytes: ";

// Checks every numeric value first ("pending record is not 8 bytes: <key>")
// and changes nothing when one is malformed. A store that fails a Set stops
// the commit with its error; discarding that store transaction is then the
// caller's business.
Status applyPending(const PendingWrites& mp, StoreTransaction& db, StateDb& sdb);

}  // namespace qel::script

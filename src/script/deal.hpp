#pragma once
// The token operations. Each checks its preconditions against the pending
// batch mp, the key-value store transaction db and the account-state
// database sdb, then records its changes in mp; it writes nothing else.
// Every check comes before the first change, so a failed operation leaves mp
// as it was. dealRegistry maps operation words to them.
//
//   "new"      deal0  token id, supply limit, p value
//   "mint"     deal1  token id, amount                 (creator only)
//   "transfer" deal2  token id, amount, recipient address text
//   "freeze"   deal3  token id, address text, amount   (creator only)
//   "unfreeze" deal4  token id, address text, amount   (creator only)
//
// Errors: "token exist", "permission denied", "overflow", "insufficient
// balance", the store's Get error unchanged (a token without a committed
// creator record), the address parser's error unchanged, and
// "script has too few arguments" for a Script shorter than its operation.

#include <map>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "script/records.hpp"
#include "script/script.hpp"
#include "script/state_db.hpp"
#include "script/store.hpp"

namespace qel::script {

inline constexpr const char* kTokenExist = "token exist";
inline constexpr const char* kPermissionDenied = "permission denied";
inline constexpr const char* kOverflow = "overflow";
inline constexpr const char* kInsufficientBalance = "insufficient balance";
inline constexpr const char* kTooFewArguments = "script has too few arguments";

using scriptDealFunc = Status (*)(StoreTransaction& db, const StateDb& sdb,
                                  std::string_view executor, PendingWrites& mp, const Script& sc);
using DealRegistry = std::map<std::string, scriptDealFunc, std::less<>>;

// "new": fails when the token has a creator record, pending or committed.
Status deal0(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc);
// "mint": up to the supply limit; credits the creator's own balance.
Status deal1(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc);
// "transfer": the unfrozen part of the executor's balance; the recipient is
// credited under the EIP-55 text of its EVM address.
Status deal2(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc);
// "freeze": at most the whole balance of the address text as written.
Status deal3(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc);
// "unfreeze": down to 0 at least.
Status deal4(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc);

// Filled by setUpScriptEngine(); read-only afterwards.
const DealRegistry& dealRegistry();
// Fills dealRegistry; called once by setUpScriptEngine().
void installDeals();

}  // namespace qel::script

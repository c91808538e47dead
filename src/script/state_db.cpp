/*
 * Keeps balances in a map. Reading an unknown account adds no entry, while an account set to 0
 * keeps one.
 */
#include "script/state_db.hpp"

namespace qel::script {

Balance MemoryStateDb::balance(const chain::CommonAddress& account) const {
  auto it = balances_.find(account);
  return it == balances_.end() ? Balance(0) : it->second;
}

void MemoryStateDb::setBalance(const chain::CommonAddress& account, const Balance& value) {
  balances_[account] = value;
}

}  // namespace qel::script

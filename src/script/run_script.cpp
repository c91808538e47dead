/*
 * Takes a script text through three steps: parse it, run its operation into a fresh pending batch,
 * then apply the batch. An error at one step returns before the next, so applyPending only gets
 * the batch of a script whose operation succeeded.
 */
#include "script/run_script.hpp"

#include <string>

#include "script/apply.hpp"
#include "script/deal.hpp"
#include "script/parse_script.hpp"

namespace qel::script {

Status executeScript(StoreTransaction& db, const StateDb& sdb, std::string_view executor,
                     PendingWrites& mp, const Script& sc) {
  const auto& registry = dealRegistry();
  auto it = registry.find(sc.Name());
  if (it == registry.end()) return Error(kNoDealFunction + sc.Name());
  return it->second(db, sdb, executor, mp, sc);
}

Status runScript(std::string_view text, std::string_view executor, StoreTransaction& db,
                 StateDb& sdb) {
  auto sc = parseScript(text);
  if (!sc) return sc.error();
  PendingWrites mp;
  QEL_TRY(executeScript(db, sdb, executor, mp, *sc));
  return applyPending(mp, db, sdb);
}

}  // namespace qel::script

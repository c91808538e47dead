#pragma once
// Running token scripts for an executor.

#include <string_view>

#include "common/result.hpp"
#include "script/records.hpp"
#include "script/script.hpp"
#include "script/state_db.hpp"
#include "script/store.hpp"

namespace qel::script {

inline constexpr const char* kNoDealFunction = "no deal function for operation: ";

// Runs a parsed script's operation (dealRegistry) into the pending batch mp.
// "no deal function for operation: <name>" for a name that has none.
Status executeScript(StoreTransaction& db, const StateDb& sdb, std::string_view executor,
                     PendingWrites& mp, const Script& sc);

// Parses a script text, runs it into a fresh batch and, when it succeeds,
// commits the batch to db and sdb (applyPending). A script that fails leaves
// both stores as they were. Needs setUpScriptEngine() to have run.
Status runScript(std::string_view text, std::string_view executor, StoreTransaction& db,
                 StateDb& sdb);

}  // namespace qel::script

#pragma once
// Build functions: from the argument list of a parsed call to a Script, or to
// nothing when the arguments do not fit the operation. operateRegistry maps
// operation words (exact, case-sensitive) to them.
//
//   "new"      TOKENID AMOUNT AMOUNT      operate0
//   "mint"     TOKENID AMOUNT             operate1
//   "transfer" TOKENID AMOUNT ADDRESS     operate2
//   "freeze"   TOKENID ADDRESS AMOUNT     operate3
//   "unfreeze" TOKENID ADDRESS AMOUNT     operate4
//
// Arguments beyond the expected ones are not looked at.

#include <map>
#include <optional>
#include <string>

#include "script/parse_tree.hpp"
#include "script/script.hpp"

namespace qel::script {

using scriptOperateFunc = std::optional<Script> (*)(const scriptNode* np);
using OperateRegistry = std::map<std::string, scriptOperateFunc, std::less<>>;

std::optional<Script> operate0(const scriptNode* np);
std::optional<Script> operate1(const scriptNode* np);
std::optional<Script> operate2(const scriptNode* np);
std::optional<Script> operate3(const scriptNode* np);
std::optional<Script> operate4(const scriptNode* np);

// Filled by setUpScriptEngine(); read-only afterwards.
const OperateRegistry& operateRegistry();
// Fills operateRegistry; called once by setUpScriptEngine().
void installOperations();

}  // namespace qel::script

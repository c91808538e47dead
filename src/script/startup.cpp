/*
 * Fills the engine's registries behind a once_flag, so repeated or concurrent calls do not install
 * anything twice.
 */
#include "script/startup.hpp"

#include <mutex>

#include "script/deal.hpp"
#include "script/operate.hpp"
#include "script/parser_rules.hpp"

namespace qel::script {

void setUpScriptEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    installParserRules();
    installOperations();
    installDeals();
  });
}

}  // namespace qel::script

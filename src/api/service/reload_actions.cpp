#include "api/service/reload_actions.hpp"

#include "api/log/log.hpp"

namespace qel::api {

void ReloadActions::add(std::string name, Action action) {
  actions_.push_back(Named{std::move(name), std::move(action)});
}

void ReloadActions::run() const {
  if (actions_.empty()) {
    QEL_LOG(Informational, "SIGHUP received: nothing to reload");
    return;
  }
  std::string names;
  for (const Named& named : actions_) names.append(names.empty() ? "" : ", ").append(named.name);
  QEL_LOG(Informational, "SIGHUP received: reloading " + names);
  for (const Named& named : actions_) [[maybe_unused]] const Status done = named.action();
}

}  // namespace qel::api

#include "api/service/reload_actions.hpp"

#include "api/log/log.hpp"

namespace qel::api {

void ReloadActions::add(std::string name, Action action) {
  std::lock_guard lock(mutex_);
  actions_.push_back(Named{std::move(name), std::move(action)});
}

void ReloadActions::run() const {
  std::vector<Named> actions;
  {
    std::lock_guard lock(mutex_);
    actions = actions_;
  }
  if (actions.empty()) {
    QEL_LOG(Informational, "SIGHUP received: nothing to reload");
    return;
  }
  std::string names;
  for (const Named& named : actions) names.append(names.empty() ? "" : ", ").append(named.name);
  QEL_LOG(Informational, "SIGHUP received: reloading " + names);
  for (const Named& named : actions) [[maybe_unused]] const Status done = named.action();
}

}  // namespace qel::api

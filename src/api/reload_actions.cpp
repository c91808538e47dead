/*
 * Keeps actions in the order added and calls them one by one on the caller's thread. An action
 * must report failure through its Status, since an exception would leave the loop before the later
 * ones run.
 */
#include "api/reload_actions.hpp"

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
  QEL_LOG(Informational, "SIGHUP received");
  for (const Named& named : actions_) {
    if (const Status done = named.action(); done)
      QEL_LOG(Informational, "reloaded " + named.name);
    else
      QEL_LOG(Error, "reload " + named.name + ": " + done.error().text());
  }
}

}  // namespace qel::api

#pragma once
// What SIGHUP reloads: a list of named actions, filled at start-up by the
// parts that have something to reload (nothing yet), run in order on the
// signal thread each time the signal comes. A failing action is logged and
// the others still run; the service goes on serving with what it had.
//
//   api::ReloadActions reload;
//   reload.add("tls", [&] { return tls.reloadCertificates(); });
//   ... on SIGHUP: reload.run();

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace qel::api {

class ReloadActions {
 public:
  using Action = std::function<Status()>;

  // At start-up, before the signal thread runs.
  void add(std::string name, Action action);

  // Logs "SIGHUP received" and what each action did: "reloaded <name>", or
  // at error level "reload <name>: <error>"; "nothing to reload" when the
  // list is empty.
  void run() const;

 private:
  struct Named {
    std::string name;
    Action action;
  };
  std::vector<Named> actions_;
};

}  // namespace qel::api

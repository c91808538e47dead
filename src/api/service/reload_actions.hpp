#pragma once
// What SIGHUP reloads: a list of named actions, filled at start-up by the
// parts that have something to reload (the HTTPS certificate, when HTTPS is
// on), run in order on the signal thread each time the signal comes. A
// failing action leaves what it had in use and the others still run; the
// service goes on serving. The signal thread may already run while the
// start adds to the list: a SIGHUP then reloads what is listed so far.
//
//   api::ReloadActions reload;
//   reload.add("HTTPS certificate", [holder] { return holder->reload(); });
//   ... on SIGHUP: reload.run();

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace qel::api {

class ReloadActions {
 public:
  using Action = std::function<Status()>;

  // At start-up; safe while run() runs on the signal thread.
  void add(std::string name, Action action);

  // Logs "SIGHUP received: reloading " and the names, then runs each
  // action; an action logs what it did itself (the HTTPS certificate:
  // "HTTPS certificate reloaded from <file>", or why the old one stays).
  // "SIGHUP received: nothing to reload" when the list is empty.
  void run() const;

 private:
  struct Named {
    std::string name;
    Action action;
  };
  mutable std::mutex mutex_;  // guards actions_
  std::vector<Named> actions_;
};

}  // namespace qel::api

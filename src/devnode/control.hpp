#pragma once
// What the control port does, one route per action; every reply is JSON.
//   GET    /status               {"height":H,"pending":P}
//   POST   /mine?blocks=N        seals the pending pool and N-1 empty blocks
//                                (N 1 to 1000, default 1): {"height":H}
//   POST   /snapshot             {"id":ID,"height":H}
//   POST   /revert?id=ID         back to snapshot ID: {"id":ID,"height":H}
//   GET    /faults               the faults in force and their counts
//   POST   /faults               body: fault rules, one a line (fault_rule.hpp);
//                                all or none are set; replies as GET
//   DELETE /faults[?rpc=RPC]     clears all faults, or those of RPC
// Bad input is 400 {"error":"<text>"} and changes nothing; an unknown path
// 404, a known one with another method 405; a change the state file could
// not take 503.

#include <string>
#include <string_view>

#include "devnode/fault_injector.hpp"
#include "devnode/ledger.hpp"

namespace qel::devnode {

struct ControlReply {
  unsigned status = 200;
  std::string body;  // JSON
  bool operator==(const ControlReply&) const = default;
};

class Control {
 public:
  // Without a ledger (the fixed answers) the chain routes answer 400. Both
  // must outlive the control.
  Control(Ledger* ledger, FaultInjector& faults) : ledger_(ledger), faults_(faults) {}

  // `target` is the request target (path and query).
  ControlReply handle(std::string_view method, std::string_view target, std::string_view body);

 private:
  Ledger* ledger_;
  FaultInjector& faults_;
};

}  // namespace qel::devnode

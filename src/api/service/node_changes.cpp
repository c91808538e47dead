/*
 * Turns one node's change into a log line, a metric and a fresh readiness, using one flag per node
 * that calls from several threads share.
 */
#include "api/service/node_changes.hpp"

#include "api/log/log.hpp"
#include "api/metrics/process.hpp"
#include "node/status_text.hpp"

namespace qel::api {

NodeChanges::NodeChanges(std::vector<std::string> names, std::chrono::milliseconds downFor,
                         std::shared_ptr<Readiness> readiness)
    : names_(std::move(names)),
      downFor_(downFor),
      readiness_(std::move(readiness)),
      serving_(std::make_unique<std::atomic<bool>[]>(names_.size())) {
  // Every node counts as serving until a change says otherwise.
  for (std::size_t i = 0; i < names_.size(); ++i) serving_[i].store(true);
}

void NodeChanges::changed(std::size_t node, grpc::StatusCode code) {
  if (node >= names_.size()) return;
  const std::string& name = names_[node];
  const bool serves = code == grpc::StatusCode::OK;
  if (serves)
    QEL_LOG(Informational, "node " + name + " serves again");
  else
    QEL_LOG(Warning, "node " + name + " marked down for " + std::to_string(downFor_.count()) +
                         " ms: " + node::codeConstant(code));
  // Stored before the list is built so that this change is in it: with two serving nodes and node
  // 0 going down, only the second name is left and nodeAnswered gets true.
  serving_[node].store(serves);
  metrics::setNodeUp(name, serves);
  std::vector<std::string> serving;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (serving_[i].load()) serving.push_back(names_[i]);
  // Reads the list before the next statement moves it away.
  readiness_->nodeAnswered(!serving.empty());
  readiness_->nodesServing(std::move(serving));
}

}  // namespace qel::api

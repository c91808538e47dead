#include "api/service/service_manager.hpp"

#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace qel::api {
namespace {

void notify(const std::string& state) {
  if (std::getenv("NOTIFY_SOCKET") == nullptr) return;
  ::sd_notify(0, state.c_str());  // a failure leaves the service as it is
}

// Where the service is, so that the watch loop's findings are told only
// while it serves, and only when they change.
struct Phase {
  std::mutex mutex;
  bool serving = false;
  bool nodeAnswers = true;
};

Phase& phase() {
  static Phase* const instance = new Phase;  // never destroyed: threads may notify at exit
  return *instance;
}

}  // namespace

void notifyWaitingForNode(std::string_view target) {
  // One line: a newline would start another assignment.
  std::string status = "STATUS=waiting for the node at \"";
  for (const char c : target) status += c == '\n' ? ' ' : c;
  notify(status + "\"");
}

void notifyReady() {
  Phase& p = phase();
  std::lock_guard lock(p.mutex);
  p.serving = true;
  notify(p.nodeAnswers ? "READY=1\nSTATUS=serving" : "READY=1\nSTATUS=serving, no node answers");
}

void notifyNodeAnswers(bool answered) {
  Phase& p = phase();
  std::lock_guard lock(p.mutex);
  if (p.nodeAnswers == answered) return;
  p.nodeAnswers = answered;
  if (p.serving) notify(answered ? "STATUS=serving" : "STATUS=serving, no node answers");
}

void notifyStopping() {
  Phase& p = phase();
  std::lock_guard lock(p.mutex);
  p.serving = false;
  notify("STOPPING=1\nSTATUS=draining the requests under way");
}

}  // namespace qel::api

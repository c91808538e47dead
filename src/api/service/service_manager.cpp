#include "api/service/service_manager.hpp"

#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <string>

namespace qel::api {
namespace {

void notify(const std::string& state) {
  if (std::getenv("NOTIFY_SOCKET") == nullptr) return;
  ::sd_notify(0, state.c_str());  // a failure leaves the service as it is
}

}  // namespace

void notifyWaitingForNode(std::string_view target) {
  // One line: a newline would start another assignment.
  std::string status = "STATUS=waiting for the node at \"";
  for (const char c : target) status += c == '\n' ? ' ' : c;
  notify(status + "\"");
}

void notifyReady() {
  notify("READY=1\nSTATUS=serving");
}

void notifyStopping() {
  notify("STOPPING=1\nSTATUS=draining the requests under way");
}

}  // namespace qel::api

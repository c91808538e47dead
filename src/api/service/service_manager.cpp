#include "api/service/service_manager.hpp"

#include <systemd/sd-daemon.h>

#include <cstdlib>

namespace qel::api {
namespace {

void notify(const char* state) {
  if (std::getenv("NOTIFY_SOCKET") == nullptr) return;
  ::sd_notify(0, state);  // a failure leaves the service as it is
}

}  // namespace

void notifyReady() {
  notify("READY=1");
}

void notifyStopping() {
  notify("STOPPING=1");
}

}  // namespace qel::api

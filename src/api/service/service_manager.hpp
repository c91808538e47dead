#pragma once
// Telling the service manager (systemd, Type=notify) where the service is:
// READY=1 once the API port accepts, STOPPING=1 when the drain begins. Only
// when NOTIFY_SOCKET is set, that is under systemd; elsewhere nothing is
// sent and nothing changes.

namespace qel::api {

void notifyReady();
void notifyStopping();

}  // namespace qel::api

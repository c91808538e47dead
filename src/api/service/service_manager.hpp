#pragma once
// Telling the service manager (systemd, Type=notify) where the service is,
// with a status text that `systemctl status` shows: waiting for the node
// at start, READY=1 and "serving" once the API port accepts, STOPPING=1
// and "draining" when the drain begins. Only when NOTIFY_SOCKET is set,
// that is under systemd; elsewhere nothing is sent and nothing changes.

#include <string_view>

namespace qel::api {

// STATUS=waiting for the node at "<target>".
void notifyWaitingForNode(std::string_view target);
// READY=1, STATUS=serving.
void notifyReady();
// STOPPING=1, STATUS=draining the requests under way.
void notifyStopping();

}  // namespace qel::api

#pragma once
// Telling the service manager (systemd, Type=notify) where the service is,
// with a status text that `systemctl status` shows: waiting for the node
// at start, READY=1 and "serving" once the API port accepts (while serving,
// "serving, no node answers" when the watch loop finds none), STOPPING=1
// and "draining" when the drain begins. Only when NOTIFY_SOCKET is set,
// that is under systemd; elsewhere nothing is sent and nothing changes.
// Safe from any thread.

#include <string_view>

namespace qel::api {

// STATUS=waiting for the node at "<target>".
void notifyWaitingForNode(std::string_view target);
// READY=1, STATUS=serving.
void notifyReady();
// The watch loop's finding, after each round: while serving (after
// notifyReady, before notifyStopping) a change is told as STATUS=serving,
// or STATUS=serving, no node answers.
void notifyNodeAnswers(bool answered);
// STOPPING=1, STATUS=draining the requests under way.
void notifyStopping();

}  // namespace qel::api

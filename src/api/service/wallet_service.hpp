#pragma once
// The wallet API service, assembled: start() takes it from the dial of the
// node to READY=1, drain() from the stop request to the end of the log.
//
//   api::WalletService service;
//   if (service.start(settings, stop, reload) != api::WalletService::Started::Serving) ...
//   ... wait for the stop ...
//   const int status = service.drain();  // 1: requests were cut, end with std::_Exit
//
// The process-wide set-up it does (chain library, script engine, gRPC
// runtime, network, serving log) may run again: services can start one
// after the other in one process, each drained or destroyed before the
// next starts. A service gives the log back when it drains, fails to start
// or goes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "api/admin/readiness.hpp"
#include "api/admin/server.hpp"
#include "api/http/access_log.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "api/service/node_watch.hpp"
#include "api/service/reload_actions.hpp"
#include "api/service/wallet_settings.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// How long the administration port's drain may take: its health calls have
// a deadline of their own (AdminSettings::healthDeadline).
inline constexpr std::chrono::seconds kAdminDrainLimit{5};

class WalletService {
 public:
  enum class Started {
    Serving,  // the API port accepts; READY=1 is sent
    Stopped,  // `stop` came during the dial: "service stopped" is logged; exit status 0
    Failed,   // said on standard error or in the log; exit status 1
  };

  WalletService() = default;
  // Stops the log when this service set it up and did not drain.
  ~WalletService();
  WalletService(const WalletService&) = delete;
  WalletService& operator=(const WalletService&) = delete;

  // Loads the HTTPS pair (adding its reload to `reload`) and the node's
  // credentials, sets the process up, writes "a3", dials the node until it
  // answers or `stop` is requested, then starts the watch loop, the routes,
  // the serving log, the administration port and the API port. Once.
  Started start(const WalletSettings& settings, std::stop_token stop, ReloadActions& reload);

  // The orderly stop of a serving service: the API port drains its
  // requests for ShutdownTimeoutMs, then the watch loop stops, the
  // administration port drains, "service stopped" is logged and the log
  // written out. 0; 1 when requests were cut or the administration port's
  // drain did not end: their node calls may still resume, so the caller
  // ends the process (std::_Exit) rather than destroy the service.
  int drain();

  // The plain API port and the administration port, once serving; 0 for
  // a listener that is off.
  std::uint16_t port() const { return server_ ? server_->port() : 0; }
  std::uint16_t adminPort() const { return admin_ ? admin_->port() : 0; }
  const Readiness& readiness() const { return *readiness_; }
  const Router& router() const { return router_; }

 private:
  Started serve(const WalletSettings& settings, std::unique_ptr<const node::QelClient> client,
                std::shared_ptr<TlsContextHolder> httpsContexts);
  // Writes out and closes the serving log, when this service set it up.
  void stopLog();

  std::chrono::milliseconds shutdownTimeout_{};
  std::shared_ptr<AccessLog> accessLog_;  // none: AccessLog = off
  bool logServing_ = false;

  // Stopped in the reverse of this order: the API port first, the node
  // client last.
  std::unique_ptr<const node::QelClient> qelClient_;
  // "/readyz": the watch loop's last finding, the node choice's changes, and
  // the drain; shared with the node calls that may end after the service.
  std::shared_ptr<Readiness> readiness_ = std::make_shared<Readiness>();
  std::optional<WatchedNodes> watched_;
  Router router_;
  std::unique_ptr<AdminServer> admin_;
  std::jthread watch_;
  std::optional<HttpServer> server_;
};

}  // namespace qel::api

#pragma once
// The administration port: "/healthz", "/metrics", "/livez" and "/readyz"
// (api/admin/routes.hpp)
// on a listener of their own, apart from the API port, whose routes and
// replies it leaves as they are. Off unless EnableAdmin is set
// (api/admin/config.hpp).
//
// At start-up, once the route table is filled and the log is set up for
// serving, before the API server starts:
//
//   auto admin = api::startAdminServer(settings, qelClient, router, readiness);
//   if (!admin) { QEL_LOG(Critical, admin.error().text()); return 1; }
//   // keep *admin (null when disabled) until the process ends

#include <cstddef>
#include <cstdint>
#include <memory>

#include "api/admin/config.hpp"
#include "api/admin/readiness.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "api/settings/config.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// Admin connections served at once; further ones wait in the listen
// backlog. Part of the descriptors the API's connection bound keeps free
// (kReservedDescriptors).
inline constexpr std::size_t kAdminMaxConnections = 16;

class AdminServer {
 public:
  // Health queries go through a client of its own on `qelClient`'s channel,
  // with the settings' deadline; they count with `qelClient`'s calls. `qelClient` and `readiness`
  // must outlive the server.
  AdminServer(const AdminSettings& settings, const node::QelClient& qelClient,
              const Readiness& readiness);
  AdminServer(const AdminServer&) = delete;
  AdminServer& operator=(const AdminServer&) = delete;

  // Opens the listener (logging as the HTTP server does) and serves on a
  // thread of its own.
  Status start();
  void stop();
  // The orderly end, as HttpServer::drain.
  DrainOutcome drain(std::chrono::milliseconds limit) { return server_.drain(limit); }
  std::uint16_t port() const { return server_.port(); }

 private:
  node::QelClient healthClient_;
  Router router_;
  HttpServer server_;
};

// When enabled: counts the requests of `apiRouter` from now
// on (node calls count through the observer the service's client was made
// with, metrics::recordNodeCall), and starts the admin port. Gives null when disabled; an error for
// a listener that cannot be opened (then nothing is left running).
Result<std::unique_ptr<AdminServer>> startAdminServer(const AdminSettings& settings,
                                                      const node::QelClient& qelClient,
                                                      Router& apiRouter,
                                                      const Readiness& readiness);

// The same with the settings read from `config`; an error for a bad setting.
Result<std::unique_ptr<AdminServer>> startAdminServer(const Config& config,
                                                      const node::QelClient& qelClient,
                                                      Router& apiRouter,
                                                      const Readiness& readiness);

}  // namespace qel::api

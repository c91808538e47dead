#include "api/admin/server.hpp"

#include <string>

#include "api/admin/routes.hpp"
#include "api/log/log.hpp"
#include "api/metrics/process.hpp"

namespace qel::api {
namespace {

HttpServerOptions adminOptions(const AdminSettings& settings) {
  HttpServerOptions options;
  options.address = settings.address;
  options.port = settings.port;
  options.threads = 1;  // handlers only wait for the node, never block
  // A bound of its own, well inside the descriptors the API's bound leaves
  // free: idle admin connections must never take the API's descriptors.
  options.limits.maxConnections = kAdminMaxConnections;
  return options;
}

}  // namespace

AdminServer::AdminServer(const AdminSettings& settings, const node::QelClient& qelClient,
                         const Readiness& readiness)
    : healthClient_(qelClient,
                    node::ClientSettings{settings.healthDeadline, settings.healthDeadline}),
      server_(router_, adminOptions(settings)) {
  // Fixed routes on a fresh table: this cannot fail.
  [[maybe_unused]] const Status added = registerAdminRoutes(router_, healthClient_, readiness);
}

Status AdminServer::start() {
  return server_.start();
}

void AdminServer::stop() {
  server_.stop();
}

Result<std::unique_ptr<AdminServer>> startAdminServer(const AdminSettings& settings,
                                                      const node::QelClient& qelClient,
                                                      Router& apiRouter,
                                                      const Readiness& readiness) {
  if (!settings.enabled) return std::unique_ptr<AdminServer>();
  auto admin = std::make_unique<AdminServer>(settings, qelClient, readiness);
  QEL_TRY(admin->start());
  QEL_LOG(Informational, "admin port " + std::to_string(admin->port()) +
                             " serves /healthz, /livez, /readyz and /metrics");
  metrics::watchRouter(apiRouter);
  return admin;
}

Result<std::unique_ptr<AdminServer>> startAdminServer(const Config& config,
                                                      const node::QelClient& qelClient,
                                                      Router& apiRouter,
                                                      const Readiness& readiness) {
  auto settings = readAdminSettings(config);
  if (!settings) return settings.error();
  return startAdminServer(*settings, qelClient, apiRouter, readiness);
}

}  // namespace qel::api

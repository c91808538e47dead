// The wallet API service: reads its configuration, sets up the chain
// library, connects to the chain node, and serves the eight GET routes
// until it is killed.
//
//   qel-wallet-api [--config PATH] [--help] [--version]

#include <google/protobuf/stubs/common.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "api/admin/server.hpp"
#include "api/config.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "api/log/log.hpp"
#include "api/log/setup.hpp"
#include "api/node_settings.hpp"
#include "api/node_watch.hpp"
#include "api/route_table.hpp"
#include "api/service_bounds.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "command_line.hpp"
#include "common/whole_line.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "node/runtime.hpp"
#include "script/startup.hpp"

namespace {

// A start-up failure before anything is served: the text on standard error.
int startupFailure(std::string_view text) {
  qel::writeWholeLine(stderr, text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel;

  // 1. The configuration: --config, QEL_CONFIG, conf/app.conf here or
  //    beside the executable, or none.
  api::ConfigPlaces places;
  places.executableDirectory = api::executableDirectory();
  std::string configPath;
  CLI::App app("qel-wallet-api: the wallet API service of the Qel chain", "qel-wallet-api");
  app.add_option("--config", configPath,
                 "Configuration file (else QEL_CONFIG, else conf/app.conf here or beside the "
                 "program)");
  app.set_version_flag("--version", "qel-wallet-api " QEL_VERSION);
  if (const auto exit = apps::parseCommandLine(app, argc, argv)) return *exit;
  places.explicitPath = configPath;
  const auto config = api::loadConfig(places);
  if (!config) return startupFailure(config.error().text());
  const auto service = api::readServiceConfig(*config);
  if (!service) return startupFailure(service.error().text());
  const auto bounds = api::readServiceBounds(*config);
  if (!bounds) return startupFailure(bounds.error().text());
  const auto nodes = api::readNodeSettings(*config);
  if (!nodes) return startupFailure(nodes.error().text());

  // 2. The chain library's process-wide tables, the token-script registries.
  chain::setUpChainLibrary();
  script::setUpScriptEngine();

  // 3. The node protocol's message types, and the gRPC runtime.
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  node::setUpGrpcRuntime();

  // 4. to 6. The connections to the chain nodes; the dial waits for one.
  const std::string qelRpc = service->qelRpc;
  writeWholeLine(stdout, "a3");
  node::WaitNotice waiting;
  waiting.say = [&qelRpc] { QEL_LOG(Informational, "waiting for the node at \"" + qelRpc + "\""); };
  auto channels = node::dialBlocking(nodes->target, nodes->channel, {}, waiting);
  if (!channels) {
    QEL_LOG(Informational, channels.error().text());
    return 1;
  }
  const node::QelClient qelClient(std::move(channels).value(), bounds->client);
  chain::SetNetWork("mainnet");
  // Declared after the client: the loop is stopped and joined before the client goes.
  const api::WatchedNodes watched(nodes->target, qelClient, bounds->client);
  const std::jthread watch = api::getNewBlock(watched.nodes(), bounds->watch);

  // 7. The route table.
  api::Router router;
  if (const Status routes = api::registerRoutes(router, qelClient); !routes) {
    QEL_LOG(Critical, routes.error().text());
    return 1;
  }

  // 8. From here on the log also goes to "listener.log", through the queue.
  if (const Status log = api::setUpLogForServing(); !log)
    QEL_LOG(Error, api::withValue("listener.log:", log.error().text()));

  // The administration port (health, metrics), when the configuration enables it.
  const auto admin = api::startAdminServer(*config, qelClient, router);
  if (!admin) {
    QEL_LOG(Critical, admin.error().text());
    api::stopLogForServing();
    return 1;
  }

  // 9. Recovery of failing handlers is part of the frame and always on.
  // 10. Serve until killed; a listener that cannot be opened ends the process.
  api::HttpLimits limits;
  limits.maxConnections = api::connectionBound(bounds->maxConnections, api::descriptorLimit());
  api::HttpServer server(router, api::HttpServerOptions{service->httpAddr, service->httpPort, 0,
                                                        service->runMode, limits});
  const Status served = server.listenAndServe();
  api::stopLogForServing();  // the queued lines, the listen error among them, are written
  return served ? 0 : 1;
}

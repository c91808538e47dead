// The wallet API service: reads its configuration, sets up the chain
// library, connects to the chain node, and serves the eight GET routes
// until SIGTERM or SIGINT asks it to stop; then it drains (every request
// already read gets its reply), writes the queued log lines and exits 0,
// or 1 when the drain did not end within ShutdownTimeoutMs.
//
//   qel-wallet-api [--config PATH] [--help] [--version]

#include <google/protobuf/stubs/common.h>
#include <CLI/CLI.hpp>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "api/admin/readiness.hpp"
#include "api/admin/server.hpp"
#include "api/handlers/route_table.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "api/log/log.hpp"
#include "api/log/setup.hpp"
#include "api/service/node_watch.hpp"
#include "api/service/process_signals.hpp"
#include "api/service/reload_actions.hpp"
#include "api/service/service_manager.hpp"
#include "api/settings/config.hpp"
#include "api/settings/node_settings.hpp"
#include "api/settings/service_bounds.hpp"
#include "api/settings/transport_settings.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "command_line.hpp"
#include "common/whole_line.hpp"
#include "node/channel.hpp"
#include "node/credentials.hpp"
#include "node/qel_client.hpp"
#include "node/runtime.hpp"
#include "node/serving_client.hpp"
#include "script/startup.hpp"

namespace {

// A start-up failure before anything is served: the text on standard error.
int startupFailure(std::string_view text) {
  qel::writeWholeLine(stderr, text);
  return 1;
}

// Until a stop is requested.
void waitForStop(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait(lock, stop, [] { return false; });
}

// How long the administration port's drain may take: its health calls have
// a deadline of their own (AdminSettings::healthDeadline).
constexpr auto kAdminDrainLimit = std::chrono::seconds(5);

}  // namespace

int main(int argc, char** argv) {
  using namespace qel;

  // Before any other thread exists: SIGTERM, SIGINT and SIGHUP go to the
  // signal thread alone; SIGPIPE is ignored. What the hooks use is made
  // first, so that it outlives the signal thread.
  std::stop_source shutdown;
  api::ReloadActions reload;
  api::ProcessSignals signals;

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
  const auto transport = api::readTransportSettings(*config);
  if (!transport) return startupFailure(transport.error().text());
  // Certificates and keys are read now: a pair that does not load stops the
  // start before anything is dialled or served.
  std::shared_ptr<api::TlsContextHolder> httpsContexts;
  if (transport->enableHttps) {
    auto loaded = api::TlsContextHolder::load(transport->httpsFiles);
    if (!loaded) return startupFailure(loaded.error().text());
    httpsContexts = std::move(loaded).value();
  }
  if (httpsContexts)
    reload.add("HTTPS certificate", [httpsContexts] { return httpsContexts->reload(); });
  // The reload list is complete: from now on the signals are taken (one that
  // came earlier waited, blocked, until now).
  signals.listen({[&shutdown] { shutdown.request_stop(); }, [&reload] { reload.run(); }});

  node::ChannelSettings channelSettings = nodes->channel;
  auto nodeCredentials = node::loadNodeCredentials(transport->node);
  if (!nodeCredentials) return startupFailure(nodeCredentials.error().text());
  channelSettings.credentials = std::move(nodeCredentials).value();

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
  node::ServingClientSettings serving{nodes->target,   nodes->transport, channelSettings,
                                      transport->node, bounds->client,   nullptr};
  serving.callBound = [&bounds](std::size_t connections) {
    return api::nodeCallBound(*bounds, connections);
  };
  auto dialled = node::dialServingClient(serving, shutdown.get_token(), waiting);
  if (!dialled && shutdown.stop_requested()) {
    QEL_LOG(Informational, "service stopped");
    return 0;
  }
  if (!dialled) {
    QEL_LOG(Informational, dialled.error().text());
    return 1;
  }
  const node::QelClient& qelClient = **dialled;
  chain::SetNetWork("mainnet");
  // Declared after the client: the loop is stopped and joined before the client goes.
  api::Readiness readiness;  // "/readyz": the watch loop's last finding, and the drain
  api::WatchSettings watchSettings{bounds->watch};
  watchSettings.answered = [&readiness](bool answered) { readiness.nodeAnswered(answered); };
  // Each node watched through a client of its own, with the watch loop's deadline.
  const api::WatchedNodes watched(
      nodes->target, qelClient, channelSettings,
      node::ClientSettings{watchSettings.callDeadline, watchSettings.callDeadline});
  std::jthread watch = api::getNewBlock(watched, std::move(watchSettings));

  // 7. The route table.
  api::Router router;
  router.replyBudget()->setCapacity(bounds->replyBudgetBytes);
  if (const Status routes = api::registerRoutes(router, qelClient, transport->acceptFormBody);
      !routes) {
    QEL_LOG(Critical, routes.error().text());
    return 1;
  }

  // 8. From here on the log also goes to "listener.log", through the queue.
  if (const Status log = api::setUpLogForServing(); !log)
    QEL_LOG(Error, api::withValue("listener.log:", log.error().text()));

  // The administration port (health, metrics), when the configuration enables it.
  const auto admin = api::startAdminServer(*config, qelClient, router, readiness);
  if (!admin) {
    QEL_LOG(Critical, admin.error().text());
    api::stopLogForServing();
    return 1;
  }

  // 9. Recovery of failing handlers is part of the frame and always on.
  // 10. Serve until asked to stop; a listener that cannot be opened ends
  //     the process (the watch loop stops at once, whatever the node does).
  api::HttpLimits limits;
  limits.maxConnections = api::connectionBound(bounds->maxConnections, api::descriptorLimit());
  limits.sendBufferBytes = bounds->sendBufferBytes;
  api::HttpServerOptions serverOptions{service->httpAddr, service->httpPort, 0, service->runMode,
                                       limits};
  serverOptions.plain = transport->enableHttp;
  serverOptions.prepareLoop = [&qelClient](boost::asio::io_context& loop) {
    qelClient.prepareLoop(loop);
  };
  if (httpsContexts)
    serverOptions.https =
        api::HttpsListenerOptions{transport->httpsAddr, transport->httpsPort, httpsContexts};
  api::HttpServer server(router, std::move(serverOptions));
  if (const Status listening = server.start(); !listening) {
    api::stopLogForServing();  // the queued lines, the listen error among them, are written
    return 1;
  }
  api::notifyReady();
  waitForStop(shutdown.get_token());

  // The drain: the API port first, then the watch loop, the administration
  // port, and last (as main returns) the node client.
  readiness.startDraining();
  api::notifyStopping();
  QEL_LOG(Informational, "stopping: draining the requests under way");
  const api::DrainOutcome drained = server.drain(bounds->shutdownTimeout);
  if (!drained.complete)
    QEL_LOG(Error,
            "ShutdownTimeoutMs passed, requests cut: " + std::to_string(drained.requestsCut));
  watch.request_stop();
  watch.join();
  const bool adminDrained = *admin == nullptr || (*admin)->drain(kAdminDrainLimit).complete;
  QEL_LOG(Informational, "service stopped");
  api::stopLogForServing();
  // Requests cut may still have node calls out that would resume on the
  // stopped servers: end here rather than take them down.
  if (!drained.complete || !adminDrained) std::_Exit(1);
  return 0;
}

#include "api/service/wallet_service.hpp"

#include <google/protobuf/stubs/common.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "api/handlers/route_table.hpp"
#include "api/log/log.hpp"
#include "api/log/setup.hpp"
#include "api/service/node_changes.hpp"
#include "api/service/service_manager.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "common/whole_line.hpp"
#include "node/channel.hpp"
#include "node/credentials.hpp"
#include "node/runtime.hpp"
#include "script/startup.hpp"

namespace qel::api {
namespace {

// A start-up failure before anything is dialled: the text on standard error.
WalletService::Started startupFailure(std::string_view text) {
  writeWholeLine(stderr, text);
  return WalletService::Started::Failed;
}

}  // namespace

WalletService::~WalletService() {
  stopLog();
}

WalletService::Started WalletService::start(const WalletSettings& settings, std::stop_token stop,
                                            ReloadActions& reload) {
  // Certificates and keys are read now: a pair that does not load stops the
  // start before anything is dialled or served.
  std::shared_ptr<TlsContextHolder> httpsContexts;
  if (settings.transport.enableHttps) {
    auto loaded = TlsContextHolder::load(settings.transport.httpsFiles);
    if (!loaded) return startupFailure(loaded.error().text());
    httpsContexts = std::move(loaded).value();
    reload.add("HTTPS certificate", [httpsContexts] { return httpsContexts->reload(); });
  }
  node::ChannelSettings channelSettings = settings.nodes.channel;
  auto nodeCredentials = node::loadNodeCredentials(settings.transport.node);
  if (!nodeCredentials) return startupFailure(nodeCredentials.error().text());
  channelSettings.credentials = std::move(nodeCredentials).value();

  // The chain library's process-wide tables, the token-script registries,
  // the node protocol's message types and the gRPC runtime: each made once
  // per process, whatever the number of starts.
  chain::setUpChainLibrary();
  script::setUpScriptEngine();
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  node::setUpGrpcRuntime();

  // The connections to the chain nodes; the dial waits for one.
  writeWholeLine(stdout, "a3");
  node::WaitNotice waiting;
  waiting.say = [qelRpc = settings.service.qelRpc] {
    QEL_LOG(Informational, "waiting for the node at \"" + qelRpc + "\"");
  };
  auto channels = node::dialBlocking(settings.nodes.target, channelSettings, stop, waiting);
  if (!channels && stop.stop_requested()) {
    QEL_LOG(Informational, "service stopped");
    return Started::Stopped;
  }
  if (!channels) {
    QEL_LOG(Informational, channels.error().text());
    return Started::Failed;
  }
  return serve(settings, std::move(channels).value(), std::move(httpsContexts));
}

WalletService::Started WalletService::serve(const WalletSettings& settings,
                                            node::DialledNodes nodes,
                                            std::shared_ptr<TlsContextHolder> httpsContexts) {
  const ServiceBounds& bounds = settings.bounds;
  node::ClientSettings clientSettings = bounds.client;
  std::size_t channels = 0;
  for (const node::Channels& node : nodes.nodes) channels += node.size();
  clientSettings.maxConcurrentCalls = nodeCallBound(bounds, channels);
  auto changes =
      std::make_shared<NodeChanges>(settings.nodes.target.nodes, nodes.downFor, readiness_);
  clientSettings.nodeChanged = [changes](std::size_t node, grpc::StatusCode code) {
    changes->changed(node, code);
  };
  const bool severalNodes = nodes.nodes.size() > 1;
  qelClient_.emplace(std::move(nodes), clientSettings);
  chain::SetNetWork("mainnet");

  // Each node watched through a client of its own on that node's
  // connections, with the watch loop's deadline.
  WatchSettings watchSettings{bounds.watch, sleepUnlessStopped,
                              [this](bool answered) { readiness_->nodeAnswered(answered); }};
  if (severalNodes)
    watchSettings.serving = [this](std::vector<std::string> serving) {
      readiness_->nodesServing(std::move(serving));
    };
  watched_.emplace(settings.nodes.target, *qelClient_,
                   node::ClientSettings{watchSettings.callDeadline, watchSettings.callDeadline});
  watch_ = getNewBlock(*watched_, std::move(watchSettings));

  router_.replyBudget()->setCapacity(bounds.replyBudgetBytes);
  if (const Status routes = registerRoutes(router_, *qelClient_, settings.transport.acceptFormBody);
      !routes) {
    QEL_LOG(Critical, routes.error().text());
    return Started::Failed;
  }

  // From here on the log also goes to "listener.log", through the queue.
  if (const Status log = setUpLogForServing(settings.log); !log)
    QEL_LOG(Error, withValue("listener.log:", log.error().text()));
  else
    logServing_ = true;

  auto admin = startAdminServer(settings.admin, *qelClient_, router_, *readiness_);
  if (!admin) {
    QEL_LOG(Critical, admin.error().text());
    stopLog();
    return Started::Failed;
  }
  admin_ = std::move(admin).value();

  // Recovery of failing handlers is part of the frame and always on. A
  // listener that cannot be opened ends the start (the watch loop stops at
  // once, whatever the node does).
  HttpLimits limits;
  limits.maxConnections = connectionBound(bounds.maxConnections, descriptorLimit());
  limits.sendBufferBytes = bounds.sendBufferBytes;
  HttpServerOptions serverOptions{settings.service.httpAddr, settings.service.httpPort, 0,
                                  settings.service.runMode, limits};
  serverOptions.plain = settings.transport.enableHttp;
  if (httpsContexts)
    serverOptions.https = HttpsListenerOptions{settings.transport.httpsAddr,
                                               settings.transport.httpsPort, httpsContexts};
  server_.emplace(router_, std::move(serverOptions));
  if (const Status listening = server_->start(); !listening) {
    stopLog();  // the queued lines, the listen error among them, are written
    return Started::Failed;
  }
  shutdownTimeout_ = bounds.shutdownTimeout;
  notifyReady();
  return Started::Serving;
}

int WalletService::drain() {
  if (!server_) return 0;
  readiness_->startDraining();
  notifyStopping();
  QEL_LOG(Informational, "stopping: draining the requests under way");
  const DrainOutcome drained = server_->drain(shutdownTimeout_);
  if (!drained.complete)
    QEL_LOG(Error,
            "ShutdownTimeoutMs passed, requests cut: " + std::to_string(drained.requestsCut));
  watch_.request_stop();
  if (watch_.joinable()) watch_.join();
  const bool adminDrained = admin_ == nullptr || admin_->drain(kAdminDrainLimit).complete;
  QEL_LOG(Informational, "service stopped");
  stopLog();
  return drained.complete && adminDrained ? 0 : 1;
}

void WalletService::stopLog() {
  if (logServing_) stopLogForServing();
  logServing_ = false;
}

}  // namespace qel::api

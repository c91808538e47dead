#include "api/service/wallet_service.hpp"

#include <google/protobuf/stubs/common.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "api/handlers/route_table.hpp"
#include "api/log/log.hpp"
#include "api/log/plain_line.hpp"
#include "api/log/setup.hpp"
#include "api/log/style.hpp"
#include "api/metrics/process.hpp"
#include "api/metrics/reply_labels.hpp"
#include "api/service/node_changes.hpp"
#include "api/service/service_manager.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "common/whole_line.hpp"
#include "node/channel.hpp"
#include "node/credentials.hpp"
#include "node/runtime.hpp"
#include "node/serving_client.hpp"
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
  setLogStyle(settings.logStyle);
  if (!settings.accessLog.empty()) {
    auto opened = AccessLog::open(settings.accessLog, nullptr, metrics::kNodeErrorLabel);
    if (!opened) return startupFailure(opened.error().text());
    accessLog_ = std::move(opened).value();
  }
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
  printPlainLine("a3");
  notifyWaitingForNode(settings.service.qelRpc);
  node::WaitNotice waiting;
  waiting.say = [qelRpc = settings.service.qelRpc] {
    QEL_LOG(Informational, "waiting for the node at \"" + qelRpc + "\"");
  };
  // The node choice's changes (several nodes) reach the
  // log, qel_node_up and the readiness at once.
  node::ClientSettings clientSettings = settings.bounds.client;
  auto changes = std::make_shared<NodeChanges>(settings.nodes.target.nodes,
                                               channelSettings.nodeDownFor, readiness_);
  clientSettings.nodeChanged = [changes](std::size_t node, grpc::StatusCode code) {
    changes->changed(node, code);
  };
  node::ServingClientSettings serving{settings.nodes.target, settings.nodes.transport,
                                      channelSettings, settings.transport.node,
                                      settings.nodes.channelsGiven,
                                      // The HTTP threads the server will run (it is
                                      // given no count of its own).
                                      defaultServerThreads(), clientSettings,
                                      [&bounds = settings.bounds](std::size_t connections) {
                                        return nodeCallBound(bounds, connections);
                                      },
                                      &metrics::recordNodeCall};
  auto dialled = node::dialServingClient(serving, stop, waiting);
  if (!dialled && stop.stop_requested()) {
    QEL_LOG(Informational, "service stopped");
    return Started::Stopped;
  }
  if (!dialled) {
    QEL_LOG(Informational, dialled.error().text());
    return Started::Failed;
  }
  return serve(settings, std::move(dialled).value(), std::move(httpsContexts));
}

WalletService::Started WalletService::serve(const WalletSettings& settings,
                                            std::unique_ptr<const node::QelClient> client,
                                            std::shared_ptr<TlsContextHolder> httpsContexts) {
  const ServiceBounds& bounds = settings.bounds;
  qelClient_ = std::move(client);
  chain::SetNetWork("mainnet");

  // Each node watched through a client of its own on that node's
  // connections, with the watch loop's deadline.
  WatchSettings watchSettings{bounds.watch, sleepUnlessStopped, [this](bool answered) {
                                readiness_->nodeAnswered(answered);
                                notifyNodeAnswers(answered);
                              }};
  if (qelClient_->nodeCount() > 1)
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
  limits.firstRequestTimeout = bounds.firstRequestTimeout;
  limits.maxTlsHandshakes = bounds.maxTlsHandshakes;
  HttpServerOptions serverOptions{settings.service.httpAddr, settings.service.httpPort, 0,
                                  settings.service.runMode, limits};
  serverOptions.plain = settings.transport.enableHttp;
  serverOptions.accessLog = accessLog_;
  // On the HTTP/2 transport each HTTP thread's loop gets its own connection.
  serverOptions.prepareLoop = [client = qelClient_.get()](boost::asio::io_context& loop) {
    client->prepareLoop(loop);
  };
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

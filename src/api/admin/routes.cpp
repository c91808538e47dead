/*
 * Binds the admin paths to coroutines that each leave one reply in the context. Only healthz
 * waits, for the node's answer; the others finish without suspending. The handlers keep references
 * to the client and the readiness, and read the readiness afresh on each request.
 */
#include "api/admin/routes.hpp"

#include "api/admin/health.hpp"
#include "api/metrics/process.hpp"
#include "api/metrics/text.hpp"

namespace qel::api {
namespace {

boost::asio::awaitable<void> healthz(ControllerContext& context,
                                     const node::QelClient& healthClient) {
  const auto answer = co_await healthClient.GetMaxBlockHeight(message::req_max_blockHeight());
  // Both branches are spelled as the same Result type, so that the conditional has one type and a
  // failed call's error reaches the 503 body.
  context.reply(healthReply(answer ? Result<std::uint64_t>(answer->max_height())
                                   : Result<std::uint64_t>(answer.error())));
}

// The process's metrics and whether the stop's drain is under way (a scrape
// during the drain sees the requests it may still cut).
boost::asio::awaitable<void> metricsText(ControllerContext& context, const Readiness& readiness) {
  metrics::ExpositionWriter draining;
  draining.family("qel_service_draining", "gauge",
                  "1 from the stop's start until the process ends, else 0.");
  // Matches the very text reason() returns, so the two must change together. As reason() tests
  // draining first, an unreachable node does not hide it.
  draining.sample("qel_service_draining", {},
                  std::uint64_t{readiness.reason() == "draining" ? 1u : 0u});
  context.reply(
      HttpReply{200, metrics::kExpositionContentType, metrics::exposition() + draining.take()});
  // Makes this function a coroutine, since its body awaits nothing.
  co_return;
}

boost::asio::awaitable<void> livez(ControllerContext& context) {
  context.reply(livenessReply());
  co_return;
}

boost::asio::awaitable<void> readyz(ControllerContext& context, const Readiness& readiness) {
  context.reply(readinessReply(readiness.reason(), readiness.nodesServing()));
  co_return;
}

}  // namespace

Status registerAdminRoutes(Router& router, const node::QelClient& healthClient,
                           const Readiness& readiness) {
  // The lambda only passes references on, so the coroutine's frame does not depend on the closure.
  QEL_TRY(router.add("/healthz", "GET:healthz", [&healthClient](ControllerContext& context) {
    return healthz(context, healthClient);
  }));
  QEL_TRY(router.add("/metrics", "GET:metrics", [&readiness](ControllerContext& context) {
    return metricsText(context, readiness);
  }));
  QEL_TRY(router.add("/livez", "GET:livez", livez));
  QEL_TRY(router.add("/readyz", "GET:readyz", [&readiness](ControllerContext& context) {
    return readyz(context, readiness);
  }));
  return okStatus();
}

}  // namespace qel::api

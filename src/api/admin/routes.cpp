#include "api/admin/routes.hpp"

#include "api/admin/health.hpp"
#include "api/metrics/process.hpp"
#include "api/metrics/text.hpp"

namespace qel::api {
namespace {

boost::asio::awaitable<void> healthz(ControllerContext& context,
                                     const node::QelClient& healthClient) {
  const auto answer = co_await healthClient.GetMaxBlockHeight(message::req_max_blockHeight());
  context.reply(healthReply(answer ? Result<std::uint64_t>(answer->max_height())
                                   : Result<std::uint64_t>(answer.error())));
}

boost::asio::awaitable<void> metricsText(ControllerContext& context) {
  context.reply(HttpReply{200, metrics::kExpositionContentType, metrics::exposition()});
  co_return;
}

}  // namespace

Status registerAdminRoutes(Router& router, const node::QelClient& healthClient) {
  QEL_TRY(router.add("/healthz", "GET:healthz", [&healthClient](ControllerContext& context) {
    return healthz(context, healthClient);
  }));
  QEL_TRY(router.add("/metrics", "GET:metrics", metricsText));
  return okStatus();
}

}  // namespace qel::api

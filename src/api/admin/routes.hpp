#pragma once
// The administration port's route table, two GET routes:
//
//   /healthz   asks the node for its height (GetMaxBlockHeight) through
//              `healthClient`, whose deadline keeps the answer short;
//              200 or 503 (api/admin/health.hpp)
//   /metrics   the process's metrics in the Prometheus text format
//              (api/metrics/process.hpp)
//   /livez     200 while the process serves: for liveness probes
//   /readyz    200 while the node answers the watch loop and the service
//              is not draining, else 503 with the reason: for load balancers

#include "api/admin/readiness.hpp"
#include "api/http/router.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// The client and the readiness must outlive the router.
Status registerAdminRoutes(Router& router, const node::QelClient& healthClient,
                           const Readiness& readiness);

}  // namespace qel::api

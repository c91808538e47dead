#pragma once
// The administration port's route table, two GET routes:
//
//   /healthz   asks the node for its height (GetMaxBlockHeight) through
//              `healthClient`, whose deadline keeps the answer short;
//              200 or 503 (api/admin/health.hpp)
//   /metrics   the process's metrics in the Prometheus text format
//              (api/metrics/process.hpp)

#include "api/http/router.hpp"
#include "common/result.hpp"
#include "node/qel_client.hpp"

namespace qel::api {

// The client must outlive the router.
Status registerAdminRoutes(Router& router, const node::QelClient& healthClient);

}  // namespace qel::api

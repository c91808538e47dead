#pragma once
// The reply of "/healthz": whether the chain node answers its height.
//
//   200 {"status":"ok","height":1234}
//   503 {"status":"unavailable","error":"rpc error: code = Unavailable desc = ..."}
//
// Compact JSON, "application/json; charset=utf-8".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http/reply.hpp"
#include "common/result.hpp"

namespace qel::api {

HttpReply healthReply(const Result<std::uint64_t>& height);

// "/livez": the process serves.   200 {"status":"ok"}
HttpReply livenessReply();

// "/readyz", from Readiness::reason() and, with several nodes, the nodes
// that serve:
//   200 {"status":"ready"}
//   503 {"status":"unavailable","reason":"draining"}
//   200 {"status":"ready","serving":["10.0.0.6:9090"]}
//   503 {"status":"unavailable","reason":"node unreachable","serving":[]}
HttpReply readinessReply(std::string_view reason,
                         const std::optional<std::vector<std::string>>& serving = std::nullopt);

}  // namespace qel::api

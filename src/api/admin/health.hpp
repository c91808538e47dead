#pragma once
// The reply of "/healthz": whether the chain node answers its height.
//
//   200 {"status":"ok","height":1234}
//   503 {"status":"unavailable","error":"rpc error: code = Unavailable desc = ..."}
//
// Compact JSON, "application/json; charset=utf-8".

#include <cstdint>
#include <string_view>

#include "api/http/reply.hpp"
#include "common/result.hpp"

namespace qel::api {

HttpReply healthReply(const Result<std::uint64_t>& height);

// "/livez": the process serves.   200 {"status":"ok"}
HttpReply livenessReply();

// "/readyz", from Readiness::reason():
//   200 {"status":"ready"}
//   503 {"status":"unavailable","reason":"draining"}
HttpReply readinessReply(std::string_view reason);

}  // namespace qel::api

#pragma once
// The reply of "/healthz": whether the chain node answers its height.
//
//   200 {"status":"ok","height":1234}
//   503 {"status":"unavailable","error":"rpc error: code = Unavailable desc = ..."}
//
// Compact JSON, "application/json; charset=utf-8".

#include <cstdint>

#include "api/http/reply.hpp"
#include "common/result.hpp"

namespace qel::api {

HttpReply healthReply(const Result<std::uint64_t>& height);

}  // namespace qel::api

#pragma once
// The frame's small HTML error pages (404, 405, 500 in the run mode "dev",
// and the connection-level refusals 400, 413, 414, 431), and the JSON 503
// of a request that the reply budget could not take.

#include <string_view>

#include "api/http/reply.hpp"

namespace qel::api {

// A page titled with the status and its reason phrase; `detail`, when not
// empty, is shown HTML-escaped below the title.
HttpReply errorPage(unsigned status, std::string_view detail = {});

// 503 with "Retry-After: 1" and, in the envelope's members, the failure
// code and a text that says the request was not run (a transfer was not
// sent):
//   {"errCode":1001,"msg":"操作失败","data":"server busy: the request was not run; retry after 1
//   s"}
HttpReply busyReply();

}  // namespace qel::api

#pragma once
// The frame's small HTML error pages (404, 405, 500 in the run mode "dev",
// and the connection-level refusals 400, 413, 414, 431).

#include <string_view>

#include "api/http/reply.hpp"

namespace qel::api {

// A page titled with the status and its reason phrase; `detail`, when not
// empty, is shown HTML-escaped below the title.
HttpReply errorPage(unsigned status, std::string_view detail = {});

}  // namespace qel::api

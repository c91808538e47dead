#pragma once
// The log's settings: LogColor = always | auto | never (default always: the
// tag in colour on standard output; auto: only when it is a terminal) and
// LogFormat = text | json (default text). Letter case is not significant.

#include "api/log/style.hpp"
#include "api/settings/config.hpp"
#include "common/result.hpp"

namespace qel::api {

Result<LogStyle> readLogSettings(const Config& config);

}  // namespace qel::api

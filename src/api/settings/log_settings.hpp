#pragma once
// The log's settings: LogColor = always | auto | never (default always: the
// tag in colour on standard output; auto: only when it is a terminal) and
// LogFormat = text | json (default text). Letter case is not significant.
// AccessLog = <path> | stdout | off (default off): where the access log
// goes (api/http/access_log.hpp).

#include <string>

#include "api/log/style.hpp"
#include "api/settings/config.hpp"
#include "common/result.hpp"

namespace qel::api {

Result<LogStyle> readLogSettings(const Config& config);

// "stdout", a path, or empty for off.
std::string readAccessLogSetting(const Config& config);

}  // namespace qel::api

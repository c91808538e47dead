#include "api/settings/log_settings.hpp"

namespace qel::api {

Result<LogStyle> readLogSettings(const Config& config) {
  const auto color = config.choice("LogColor", {"always", "auto", "never"});
  if (!color) return color.error();
  const auto format = config.choice("LogFormat", {"text", "json"});
  if (!format) return format.error();
  constexpr LogColor kColors[] = {LogColor::Always, LogColor::Auto, LogColor::Never};
  constexpr LogFormat kFormats[] = {LogFormat::Text, LogFormat::Json};
  return LogStyle{kColors[*color], kFormats[*format]};
}

}  // namespace qel::api

/*
 * Maps the log keys of the configuration to values through the index that Config::choice gives for
 * a word.
 */
#include "api/settings/log_settings.hpp"

namespace qel::api {

Result<LogStyle> readLogSettings(const Config& config) {
  const auto color = config.choice("LogColor", {"always", "auto", "never"});
  if (!color) return color.error();
  const auto format = config.choice("LogFormat", {"text", "json"});
  if (!format) return format.error();
  // Each array follows the word order of its choice call above, since the index picks the entry:
  // LogColor = never gives 2, so LogColor::Never.
  constexpr LogColor kColors[] = {LogColor::Always, LogColor::Auto, LogColor::Never};
  constexpr LogFormat kFormats[] = {LogFormat::Text, LogFormat::Json};
  return LogStyle{kColors[*color], kFormats[*format]};
}

std::string readAccessLogSetting(const Config& config) {
  const std::string where = config.string("AccessLog");
  const auto choice = config.choice("AccessLog", {"off", "stdout"});
  // An unset key is index 0 too, so off; a failed choice is no error here but means a path.
  if (choice && *choice == 0) return {};
  if (choice && *choice == 1) return "stdout";
  return where;  // a path
}

}  // namespace qel::api

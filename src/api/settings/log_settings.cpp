#include "api/settings/log_settings.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace qel::api {
namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Error choiceError(std::string_view key, std::string_view value, std::string_view choices) {
  return Error("configuration key " + std::string(key) + ": \"" + std::string(value) +
               "\" is not one of " + std::string(choices));
}

}  // namespace

Result<LogStyle> readLogSettings(const Config& config) {
  LogStyle style;
  const std::string color = config.string("LogColor");
  const std::string colorWord = lowerCase(color);
  if (colorWord == "auto")
    style.color = LogColor::Auto;
  else if (colorWord == "never")
    style.color = LogColor::Never;
  else if (!colorWord.empty() && colorWord != "always")
    return choiceError("LogColor", color, "always, auto, never");
  const std::string format = config.string("LogFormat");
  const std::string formatWord = lowerCase(format);
  if (formatWord == "json")
    style.format = LogFormat::Json;
  else if (!formatWord.empty() && formatWord != "text")
    return choiceError("LogFormat", format, "text, json");
  return style;
}

}  // namespace qel::api

/*
 * Checks the log keys from text to setting. LogColor and LogFormat go through readLogSettings,
 * which can refuse a value and then names the accepted ones; AccessLog goes through
 * readAccessLogSetting, whose answer is compared directly as a string.
 */
#include "api/settings/log_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/parsed_config.hpp"

namespace qel::api {
namespace {

TEST(LogSettings, DefaultsAreColouredText) {
  const auto style = readLogSettings(Config());
  ASSERT_TRUE(style.ok());
  EXPECT_EQ(style->color, LogColor::Always);
  EXPECT_EQ(style->format, LogFormat::Text);
}

TEST(LogSettings, ReadsEachChoiceInAnyLetterCaseAndRefusesOthers) {
  struct Case {
    std::string text;
    LogColor color;
    LogFormat format;
    std::string error;  // empty: accepted
  };
  // A row that names one key expects the default for the other. In the rows with an error, the
  // colour and format only fill the struct and are not compared.
  const std::vector<Case> cases = {
      {"LogColor = always\n", LogColor::Always, LogFormat::Text, ""},
      {"LogColor = AUTO\n", LogColor::Auto, LogFormat::Text, ""},
      {"LogColor = never\nLogFormat = json\n", LogColor::Never, LogFormat::Json, ""},
      {"LogFormat = Text\n", LogColor::Always, LogFormat::Text, ""},
      {"LogColor = yes\n", LogColor::Always, LogFormat::Text,
       "configuration key LogColor: \"yes\" is not one of always, auto, never"},
      {"LogFormat = logfmt\n", LogColor::Always, LogFormat::Text,
       "configuration key LogFormat: \"logfmt\" is not one of text, json"},
  };
  for (const Case& c : cases) {
    const auto style = readLogSettings(parsed(c.text));
    if (!c.error.empty()) {
      ASSERT_FALSE(style.ok()) << c.text;
      EXPECT_EQ(style.error().text(), c.error);
      // A refused text has no style to read, so the row ends here.
      continue;
    }
    ASSERT_TRUE(style.ok()) << c.text << style.error().text();
    EXPECT_EQ(style->color, c.color) << c.text;
    EXPECT_EQ(style->format, c.format) << c.text;
  }
}

TEST(LogSettings, AccessLogIsOffStdoutOrAPath) {
  // An empty answer means no access log, whether the key is absent or says off in any letter case.
  // Other values come back as written: the relative access.log is not turned into a full path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"AccessLog = off\n", ""},
      {"AccessLog = OFF\n", ""},
      {"AccessLog = stdout\n", "stdout"},
      {"AccessLog = /var/log/qel-wallet-api/access.log\n", "/var/log/qel-wallet-api/access.log"},
      {"AccessLog = access.log\n", "access.log"},
  };
  for (const auto& [text, where] : cases)
    EXPECT_EQ(readAccessLogSetting(parsed(text)), where) << text;
}

}  // namespace
}  // namespace qel::api

/*
 * Checks how the admin port's settings are read from configuration text: the defaults, the
 * accepted spellings and the exact error texts. The tables feed each text through parsed() into
 * readAdminSettings, and a failed check prints the text it came from.
 */
#include "api/admin/config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/parsed_config.hpp"

namespace qel::api {
namespace {

// Address and port have values even while the admin port is off, so EnableAdmin alone is enough to
// turn it on.
TEST(AdminConfig, OffByDefault) {
  const auto settings = readAdminSettings(Config());
  ASSERT_TRUE(settings);
  EXPECT_FALSE(settings->enabled);
  EXPECT_EQ(settings->address, "localhost");
  EXPECT_EQ(settings->port, 8088);
}

TEST(AdminConfig, ReadsTheThreeKeys) {
  struct Case {
    std::string text;
    bool enabled;
    std::string address;
    std::uint16_t port;
  };
  // Keys and truth words match in either case, an empty value counts as unset and gives the
  // default, and quotes around a value are dropped. Port 0 is accepted, as is 65535, the highest.
  // In the last row the [dev] section is not the active one, so its false has no effect.
  const std::vector<Case> cases = {
      {"EnableAdmin = true\n", true, "localhost", 8088},
      {"enableadmin = ON\nADMINADDR = 10.0.0.5\nadminport = 9100\n", true, "10.0.0.5", 9100},
      {"EnableAdmin = false\nAdminPort = 1\n", false, "localhost", 1},
      {"EnableAdmin = 1\nAdminAddr =\nAdminPort =\n", true, "localhost", 8088},
      {"EnableAdmin = yes\nAdminAddr = \"::\"\nAdminPort = 0\n", true, "::", 0},
      // The run-mode section comes first.
      {"EnableAdmin = false\n[prod]\nEnableAdmin = true\nAdminPort = 65535\n", true, "localhost",
       65535},
      {"EnableAdmin = true\n[dev]\nEnableAdmin = false\n", true, "localhost", 8088},
  };
  for (const Case& c : cases) {
    const auto settings = readAdminSettings(parsed(c.text));
    ASSERT_TRUE(settings) << c.text << settings.error().text();
    EXPECT_EQ(settings->enabled, c.enabled) << c.text;
    EXPECT_EQ(settings->address, c.address) << c.text;
    EXPECT_EQ(settings->port, c.port) << c.text;
  }
}

TEST(AdminConfig, RefusesBadValues) {
  struct Case {
    std::string text;
    std::string error;
  };
  // 65536 is the first number above the port range. "-1" is a valid integer and fails only on the
  // range, whereas "80a" already fails as a number, hence the different messages.
  const std::vector<Case> cases = {
      {"AdminPort = 65536\n", "configuration key AdminPort: \"65536\" is not a TCP port"},
      {"AdminPort = -1\n", "configuration key AdminPort: \"-1\" is not a TCP port"},
      {"AdminPort = 80a\n", "configuration key AdminPort: \"80a\" is not an integer"},
      {"EnableAdmin = maybe\n", "configuration key EnableAdmin: \"maybe\" is not a truth value"},
  };
  for (const Case& c : cases) {
    const auto settings = readAdminSettings(parsed(c.text));
    ASSERT_FALSE(settings) << c.text;
    EXPECT_EQ(settings.error().text(), c.error);
  }
}

}  // namespace
}  // namespace qel::api

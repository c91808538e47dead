#pragma once
// A configuration from the text of an app.conf, with no environment: a text
// that does not parse fails the test and gives an empty configuration.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "api/settings/config.hpp"

namespace qel::api {

inline Config parsed(std::string_view text) {
  auto config = Config::parse(text, "app.conf", [](std::string_view) { return std::string(); });
  EXPECT_TRUE(config) << (config ? "" : config.error().text());
  return config ? *config : Config();
}

}  // namespace qel::api

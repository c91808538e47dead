// The configuration that the installation writes: conf/app.conf with
// packaging/app.conf.install after it, read as the service reads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/admin/config.hpp"
#include "api/settings/config.hpp"

namespace qel::api {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(QEL_SOURCE_DIR);

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Config installedConfig(const EnvLookup& env) {
  const std::string text =
      fileText(kRoot / "conf/app.conf") + fileText(kRoot / "packaging/app.conf.install");
  auto config = Config::parse(text, "app.conf", env);
  EXPECT_TRUE(config) << (config ? "" : config.error().text());
  return config ? *config : Config();
}

TEST(InstalledConfig, LoopbackApiAdminOffNodeFromTheEnvironment) {
  const auto none = [](std::string_view) { return std::string(); };
  const auto service = readServiceConfig(installedConfig(none));
  ASSERT_TRUE(service) << service.error().text();
  EXPECT_EQ(service->httpAddr, "127.0.0.1");
  EXPECT_EQ(service->httpPort, 8080);
  EXPECT_EQ(service->runMode, "prod");
  EXPECT_EQ(service->qelRpc, "127.0.0.1:9090");

  const auto admin = readAdminSettings(installedConfig(none));
  ASSERT_TRUE(admin) << admin.error().text();
  EXPECT_FALSE(admin->enabled);
  EXPECT_EQ(admin->address, "localhost");
  EXPECT_EQ(admin->port, 8088);

  const auto node = [](std::string_view name) {
    return name == "QEL_NODE" ? std::string("10.0.0.2:9090") : std::string();
  };
  EXPECT_EQ(readServiceConfig(installedConfig(node))->qelRpc, "10.0.0.2:9090");
}

// A run from the source tree (make run, or the program started in the
// checkout) reads conf/app.conf alone: it too answers on loopback only.
TEST(InstalledConfig, TheRepositoryFileAloneBindsLoopback) {
  auto config = Config::parse(fileText(kRoot / "conf/app.conf"), "app.conf",
                              [](std::string_view) { return std::string(); });
  ASSERT_TRUE(config) << config.error().text();
  const auto service = readServiceConfig(*config);
  ASSERT_TRUE(service) << service.error().text();
  EXPECT_EQ(service->httpAddr, "127.0.0.1");
}

}  // namespace
}  // namespace qel::api

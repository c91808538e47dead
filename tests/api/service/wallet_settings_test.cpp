// Every setting read in one place: each reader's first bad key ends the
// reading with its own text, the readers in the order the start has always
// taken them, and a good file lands in the right members.
#include "api/service/wallet_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/parsed_config.hpp"

namespace qel::api {
namespace {

using namespace std::chrono_literals;

TEST(WalletSettings, TheFirstBadKeyIsTheErrorWithItsReadersText) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"HTTPPort = 65536\n", "configuration key HTTPPort: \"65536\" is not a TCP port"},
      {"NodeWatchRetryMs = 0\n", "configuration key NodeWatchRetryMs: \"0\" is not positive"},
      {"ShutdownTimeoutMs = -1\n", "configuration key ShutdownTimeoutMs: \"-1\" is negative"},
      {"NodeChannels = 65\n", "configuration key NodeChannels: \"65\" is not from 0 to 64"},
      {"EnableHTTP = off\nEnableHTTPS = no\n",
       "EnableHTTP and EnableHTTPS are both off: the service would serve nothing"},
      {"EnableAdmin = perhaps\n",
       "configuration key EnableAdmin: \"perhaps\" is not a truth value"},
      {"AdminPort = 70000\n", "configuration key AdminPort: \"70000\" is not a TCP port"},
      // Two bad keys: the earlier reader's, whatever their order in the file.
      {"AdminPort = 70000\nHTTPPort = x\n", "configuration key HTTPPort: \"x\" is not an integer"},
      {"EnableHTTPS = true\nNodeQueryTimeoutMs = -5\n",
       "configuration key NodeQueryTimeoutMs: \"-5\" is negative"},
      {"EnableAdmin = perhaps\nEnableHTTPS = true\n",
       "EnableHTTPS needs HTTPSCertFile and HTTPSKeyFile"},
  };
  for (const Case& c : cases) {
    const auto settings =
        WalletSettings::read(parsed("hostHttp_mit_qel = 127.0.0.1:9090\n" + c.text));
    ASSERT_FALSE(settings) << c.text;
    EXPECT_EQ(settings.error().text(), c.error) << c.text;
  }
}

TEST(WalletSettings, EachKeyLandsInItsReadersMembers) {
  const auto settings = WalletSettings::read(
      parsed("RunMode = dev\n[dev]\nhostHttp_mit_qel = 10.0.0.5:9090,10.0.0.6:9090\nHTTPAddr = "
             "127.0.0.1\nHTTPPort = 9000\nNodeQueryTimeoutMs = 700\nShutdownTimeoutMs = 2500\n"
             "HTTPReplyBudgetBytes = 4096\nNodeChannels = 3\nAcceptFormBody = yes\n"
             "EnableAdmin = on\nAdminPort = 9100\n"));
  ASSERT_TRUE(settings) << settings.error().text();
  EXPECT_EQ(settings->service.qelRpc, "10.0.0.5:9090,10.0.0.6:9090");
  EXPECT_EQ(settings->service.httpAddr, "127.0.0.1");
  EXPECT_EQ(settings->service.httpPort, 9000);
  EXPECT_EQ(settings->service.runMode, "dev");
  EXPECT_EQ(settings->bounds.client.callDeadline, 700ms);
  EXPECT_EQ(settings->bounds.shutdownTimeout, 2500ms);
  EXPECT_EQ(settings->bounds.replyBudgetBytes, 4096u);
  EXPECT_EQ(settings->nodes.target.nodes,
            (std::vector<std::string>{"10.0.0.5:9090", "10.0.0.6:9090"}));
  EXPECT_EQ(settings->nodes.channel.channels, 3u);
  EXPECT_TRUE(settings->transport.acceptFormBody);
  EXPECT_TRUE(settings->admin.enabled);
  EXPECT_EQ(settings->admin.port, 9100);
  // The serving log is not a key of the file: "listener.log" here.
  EXPECT_EQ(settings->log.file.directory, ".");
  EXPECT_EQ(settings->log.file.fileName, "listener.log");
}

}  // namespace
}  // namespace qel::api

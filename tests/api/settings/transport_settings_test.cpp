/*
 * Checks how configuration text becomes the choice of HTTP and HTTPS listeners and the TLS
 * settings towards the node. Each test parses a text, passes it to readTransportSettings and
 * compares the members or the error. Some refusals concern one value, others a combination of keys
 * that are each valid alone.
 */
#include "api/settings/transport_settings.hpp"

#include <gtest/gtest.h>

#include "settings/parsed_config.hpp"

namespace qel::api {
namespace {

TEST(TransportSettings, DefaultsArePlainHttpOnlyAndPlaintextToTheNode) {
  auto defaults = readTransportSettings(Config());
  ASSERT_TRUE(defaults.ok());
  EXPECT_TRUE(defaults->enableHttp);
  EXPECT_FALSE(defaults->enableHttps);
  EXPECT_EQ(defaults->httpsPort, 10443);
  EXPECT_FALSE(defaults->acceptFormBody);
  EXPECT_FALSE(defaults->node.enabled);
}

TEST(TransportSettings, ReadsEveryKeyAndTheHttpsAddressFallsBackToHttpAddr) {
  // HTTP may be switched off here because HTTPS is on and has both its files. HTTPSAddr is left
  // out, so the address must come from HTTPAddr.
  auto set = readTransportSettings(
      parsed("HTTPAddr = 127.0.0.1\nEnableHTTP = false\nEnableHTTPS = true\nHTTPSPort = 8443\n"
             "HTTPSCertFile = /tls/cert.pem\nHTTPSKeyFile = /tls/key.pem\nAcceptFormBody = on\n"
             "NodeTLS = yes\nNodeCAFile = /tls/ca.pem\nNodeCertFile = /tls/client.pem\n"
             "NodeKeyFile = /tls/client.key\nNodeServerName = node.internal\n"));
  ASSERT_TRUE(set.ok()) << set.error().text();
  EXPECT_FALSE(set->enableHttp);
  EXPECT_TRUE(set->enableHttps);
  EXPECT_EQ(set->httpsAddr, "127.0.0.1");
  EXPECT_EQ(set->httpsPort, 8443);
  EXPECT_EQ(set->httpsFiles.certFile, "/tls/cert.pem");
  EXPECT_EQ(set->httpsFiles.keyFile, "/tls/key.pem");
  EXPECT_TRUE(set->acceptFormBody);
  EXPECT_TRUE(set->node.enabled);
  EXPECT_EQ(set->node.caFile, "/tls/ca.pem");
  EXPECT_EQ(set->node.certFile, "/tls/client.pem");
  EXPECT_EQ(set->node.keyFile, "/tls/client.key");
  EXPECT_EQ(set->node.serverName, "node.internal");

  // With both addresses given, HTTPS keeps its own. The address is read even though HTTPS is not
  // enabled in this text.
  EXPECT_EQ(readTransportSettings(parsed("HTTPAddr = 127.0.0.1\nHTTPSAddr = ::1\n"))->httpsAddr,
            "::1");
}

TEST(TransportSettings, RefusesWhatCannotServe) {
  // The first two rows are combinations, so their errors name the keys involved and quote no
  // value: HTTP off while HTTPS is off by default, and HTTPS on with a certificate but no key
  // file. The other rows each hold one value that cannot be read or is out of range.
  const std::pair<const char*, const char*> cases[] = {
      {"EnableHTTP = false\n",
       "EnableHTTP and EnableHTTPS are both off: the service would serve nothing"},
      {"EnableHTTPS = true\nHTTPSCertFile = /c.pem\n",
       "EnableHTTPS needs HTTPSCertFile and HTTPSKeyFile"},
      {"HTTPSPort = 70000\n", "configuration key HTTPSPort: \"70000\" is not a TCP port"},
      {"AcceptFormBody = maybe\n",
       "configuration key AcceptFormBody: \"maybe\" is not a truth value"},
      {"NodeTLS = 2\n", "configuration key NodeTLS: \"2\" is not a truth value"},
  };
  for (const auto& [text, error] : cases) {
    auto read = readTransportSettings(parsed(text));
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().text(), error);
  }
}

}  // namespace
}  // namespace qel::api

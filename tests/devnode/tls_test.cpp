// TLS between the service's node client and the dev node, both ends built
// from the same files an operator gives: server certificate only, a name
// override, and a node that demands a client certificate; through either
// transport of the client (grpc++'s channels, and HTTP/2 over nghttp2 with
// ALPN h2).
#include <gtest/gtest.h>

#include "devnode/fixed_backend.hpp"
#include "devnode/server.hpp"
#include "devnode/tls_credentials.hpp"
#include "devnode_fixture.hpp"
#include "node/channel.hpp"
#include "node/credentials.hpp"
#include "node/h2_tls.hpp"
#include "node/h2_transport.hpp"
#include "node/node_transport.hpp"
#include "node/qel_client.hpp"
#include "support/blocking_rpcs.hpp"
#include "support/test_pki.hpp"

namespace qel::devnode {
namespace {

namespace blocking = qel::test::blocking;

using qel::testing::TestPair;
using qel::testing::TestPki;

// Each test runs once per transport. GetParam() selects only how the client side loads its files
// and dials; the server side is the same for both, so a difference in outcome comes from the
// client's transport.
class NodeTls : public ::testing::TestWithParam<node::NodeTransport> {
 protected:
  // pki_ must stay declared ahead of node_ and client_: members are initialized in declaration
  // order, and both pairs are issued by it. Sharing one CA lets either side check the other
  // against the same caFile().
  NodeTls() : chain_(), node_(pki_.issue("node")), client_(pki_.issue("client")) {}

  // Port 0 lets the system pick a free port, so callers dial server.endpoint() and not a fixed
  // number. A failed start gives null after a recorded failure, hence the ASSERT_TRUE before each
  // dereference.
  std::unique_ptr<Server> startNode(bool demandClientCertificate) {
    DevNodeTls tls{node_.cert.string(), node_.key.string(),
                   demandClientCertificate ? pki_.caFile().string() : ""};
    auto credentials = serverCredentials(tls);
    EXPECT_TRUE(credentials.ok()) << credentials.error().text();
    auto server = Server::start("127.0.0.1", 0, *chain_.backend, nullptr, *credentials);
    EXPECT_TRUE(server.ok()) << server.error().text();
    return server.ok() ? std::move(server).value() : nullptr;
  }

  // One height call through a client made with `settings` on the test's
  // transport; the error text when it fails.
  std::string heightCall(const Server& server, const node::NodeTlsSettings& settings) {
    // On both paths a failure to load the files comes back with the prefix "credentials: ", which
    // separates it from a failure of the call itself.
    if (GetParam() == node::NodeTransport::H2) {
      auto context = node::makeH2TlsContext(settings);
      if (!context) return "credentials: " + context.error().text();
      node::H2Options options;
      options.tls = *context;
      // The name override is passed on separately here, next to the TLS context; on the grpc++
      // path below it travels inside the loaded credentials.
      options.serverName = settings.serverName;
      auto transport =
          node::H2Transport::make({server.endpoint(), {server.endpoint()}, {server.endpoint()}},
                                  node::NodeBalancing::PickFirst, options);
      if (!transport) return transport.error().text();
      node::QelClient client(*transport);
      auto height = qel::test::blocking::GetMaxBlockHeight(client, {});
      return height.ok() ? "ok" : height.error().text();
    }
    auto credentials = node::loadNodeCredentials(settings);
    if (!credentials) return "credentials: " + credentials.error().text();
    node::ChannelSettings channel;
    channel.credentials = *credentials;
    node::QelClient client(node::makeChannel(server.endpoint(), channel));
    auto height = blocking::GetMaxBlockHeight(client, {});
    return height.ok() ? "ok" : height.error().text();
  }

  // TLS on, the test CA as the only root, no client certificate or key, and no name override.
  // Tests copy this and change one part at a time.
  node::NodeTlsSettings trusting() const { return {true, pki_.caFile().string(), "", "", ""}; }

  TestPki pki_;
  testing::Chain chain_;
  TestPair node_;
  TestPair client_;
};

TEST_P(NodeTls, TheNodesCertificateIsCheckedAgainstTheRootsAndTheName) {
  auto server = startNode(false);
  ASSERT_TRUE(server);
  EXPECT_EQ(heightCall(*server, trusting()), "ok");

  auto named = trusting();
  named.serverName = "localhost";
  EXPECT_EQ(heightCall(*server, named), "ok");
  // Roots and certificate are the same as in the accepted calls above, so only the name can cause
  // this refusal.
  named.serverName = "node.example";
  EXPECT_NE(heightCall(*server, named), "ok");

  // Roots that did not issue the node's certificate (the system's, here).
  EXPECT_NE(heightCall(*server, {true, "", "", "", ""}), "ok");
  // A plaintext client gets no answer from a TLS port.
  EXPECT_NE(heightCall(*server, {}), "ok");
}

TEST_P(NodeTls, ANodeThatDemandsAClientCertificateRefusesCallsWithoutOne) {
  auto server = startNode(true);
  ASSERT_TRUE(server);
  // The node's own certificate passes with these settings, as the first test shows, so what fails
  // here is the missing client certificate.
  EXPECT_NE(heightCall(*server, trusting()), "ok");
  auto mutual = trusting();
  mutual.certFile = client_.cert.string();
  mutual.keyFile = client_.key.string();
  EXPECT_EQ(heightCall(*server, mutual), "ok");

  // A client certificate from another CA is refused too.
  TestPki stranger;
  // The roots in mutual still name the fixture's CA, so the client goes on accepting the node;
  // only the issuer of the client's certificate has changed since the call that succeeded.
  const TestPair foreign = stranger.issue("foreign");
  mutual.certFile = foreign.cert.string();
  mutual.keyFile = foreign.key.string();
  EXPECT_NE(heightCall(*server, mutual), "ok");
}

// No node is started in this test, so each error has to come from reading and matching the files.
TEST_P(NodeTls, BrokenFilesAreRefusedBeforeAnyDial) {
  const std::string absent = (pki_.directory() / "absent.pem").string();
  struct Case {
    node::NodeTlsSettings settings;
    std::string error;
  };
  // In order: a CA file that does not exist; a PEM file that holds a key but no certificate; a
  // certificate without its key; and a certificate and key that are each readable but belong to
  // different pairs.
  const Case cases[] = {
      {{true, absent, "", "", ""}, "NodeCAFile " + absent + ": No such file or directory"},
      {{true, node_.key.string(), "", "", ""},
       "NodeCAFile " + node_.key.string() + ": no PEM certificate in it"},
      {{true, "", client_.cert.string(), "", ""},
       "NodeCertFile and NodeKeyFile go together: set both for a client certificate, or "
       "neither"},
      {{true, "", client_.cert.string(), node_.key.string(), ""},
       "NodeKeyFile " + node_.key.string() + ": the key does not match the certificate of " +
           "NodeCertFile " + client_.cert.string()},
  };
  // What the test's transport makes of the files.
  const auto load = [this](const node::NodeTlsSettings& settings) -> Status {
    // Both loaders are reduced to a Status, so one table of messages holds for the two transports.
    if (GetParam() == node::NodeTransport::H2) {
      auto context = node::makeH2TlsContext(settings);
      return context.ok() ? Status() : Status(context.error());
    }
    auto credentials = node::loadNodeCredentials(settings);
    return credentials.ok() ? Status() : Status(credentials.error());
  };
  for (const auto& c : cases) {
    const Status loaded = load(c.settings);
    ASSERT_FALSE(loaded.ok()) << c.error;
    // Only the start of the text is compared, which leaves room for further detail after it.
    EXPECT_TRUE(loaded.error().text().starts_with(c.error)) << loaded.error().text();
  }
  // TLS off: no files are looked at, the channel is plaintext.
  auto plain = node::loadNodeCredentials({false, absent, absent, absent, ""});
  ASSERT_TRUE(plain.ok());
  // Success with a null pointer is how "no TLS" is reported. The absent paths would give an error
  // if they were opened.
  EXPECT_EQ(plain->credentials, nullptr);
  auto plainH2 = node::makeH2TlsContext({false, absent, absent, absent, ""});
  ASSERT_TRUE(plainH2.ok());
  EXPECT_EQ(*plainH2, nullptr);

  EXPECT_EQ(serverCredentials({node_.cert.string(), "", ""}).error().text(),
            "--tls-cert and --tls-key go together");
  EXPECT_EQ(serverCredentials({node_.cert.string(), client_.key.string(), ""}).error().text(),
            "--tls-key " + client_.key.string() + ": the key does not match the certificate of " +
                "--tls-cert " + node_.cert.string());
  // Certificate and key match here, so the error can only concern the client CA file.
  EXPECT_TRUE(serverCredentials({node_.cert.string(), node_.key.string(), absent})
                  .error()
                  .text()
                  .starts_with("--tls-client-ca " + absent));
}

// The label becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string transportLabel(const ::testing::TestParamInfo<node::NodeTransport>& param) {
  return std::string(node::transportName(param.param));
}

INSTANTIATE_TEST_SUITE_P(Transports, NodeTls,
                         ::testing::Values(node::NodeTransport::Grpc, node::NodeTransport::H2),
                         transportLabel);

}  // namespace
}  // namespace qel::devnode

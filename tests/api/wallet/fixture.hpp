#pragma once
// The wallet API service as the tests drive it: the real HTTP server on
// 127.0.0.1 and an ephemeral port, with the service's eight routes, on a
// client of an in-process fake chain node that records what it receives.
// Plus the keys and the envelope texts the route tests compare against.

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/handlers/route_table.hpp"
#include "api/http/router.hpp"
#include "api/http/server.hpp"
#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "crypto/hex.hpp"
#include "http/test_client.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "support/fake_node.hpp"

namespace qel::api::wallet_test {

namespace rpc = node::rpc;

// What start-up does before the routes serve: the chain library's tables
// and the main network ("Qel" prefixes).
inline void setUpMainnet() {
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
}

class WalletServer {
 public:
  explicit WalletServer(std::string runMode = "prod")
      : client_(node::makeChannel(
            node.target(), {std::chrono::milliseconds(50), std::chrono::milliseconds(100)})) {
    setUpMainnet();
    EXPECT_TRUE(registerRoutes(router_, client_));
    server_ = std::make_unique<HttpServer>(
        router_, HttpServerOptions{"127.0.0.1", 0, 2, std::move(runMode), {}});
    const Status started = server_->start();
    EXPECT_TRUE(started) << (started ? "" : started.error().text());
  }

  // The reply to a GET of `target`, header fields and all; the status must be 200.
  test::Reply reply(std::string_view target) {
    test::TestClient http(server_->port());
    auto reply = http.get(target);
    if (!reply) {
      ADD_FAILURE() << "no reply to " << target;
      return {};
    }
    EXPECT_EQ(reply->result_int(), 200u) << target;
    return std::move(*reply);
  }

  // The body of the reply to a GET of `target`; the status must be 200.
  std::string get(std::string_view target) { return reply(target).body(); }

  qel::test::FakeNode node;

 private:
  node::QelClient client_;
  Router router_;
  std::unique_ptr<HttpServer> server_;
};

// The two envelopes in the run mode "prod", around the JSON text of "data".
inline std::string okBody(std::string_view data) {
  return "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":" + std::string(data) + "}";
}
inline std::string errBody(std::string_view data) {
  return "{\"errCode\":1001,\"msg\":\"操作失败\",\"data\":" + std::string(data) + "}";
}
inline std::string jsonText(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The failure envelope of a node that is down: the call's error text,
// whose description the gRPC runtime words.
inline bool isNodeDownFailure(std::string_view body) {
  return body.starts_with(
             "{\"errCode\":1001,\"msg\":\"操作失败\",\"data\":\"rpc error: code = Unavailable desc "
             "= ") &&
         body.ends_with("\"}");
}

// A secp256k1 key and its address (web3.js documentation example).
inline constexpr std::string_view kSecpKey =
    "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
inline constexpr std::string_view kSecpAddress = "2c7536e3605d9c16a7a3d7b1898e529396a65c23";
// The key 1 and its well-known address: "another" sender.
inline constexpr std::string_view kOtherKey =
    "0000000000000000000000000000000000000000000000000000000000000001";
inline constexpr std::string_view kOtherAddress = "7e5f4552091a69125d5dfcb7b8c2659029395bdf";

// RFC 8032, section 7.1, TEST 1: seed and public key.
inline constexpr std::string_view kEdSeed =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr std::string_view kEdPublic =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// A token contract address, plain and in EIP-55 form (the EIP's own example).
inline constexpr std::string_view kTokenContract = "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
inline constexpr std::string_view kTokenContractChecksummed =
    "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";

inline Bytes hexBytes(std::string_view hex) {
  return crypto::fromHex(hex).value();
}

// The ed25519 key above: its 64 bytes, its base58 text as "pri" takes it, its address.
inline Bytes edKeyBytes() {
  return hexBytes(std::string(kEdSeed) + std::string(kEdPublic));
}
inline std::string edKeyText() {
  return chain::base58Encode(edKeyBytes());
}
inline std::string edAddress() {
  return chain::newAddress(1, hexBytes(kEdPublic))->String().value();
}

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Standard output while it lives (gtest's capture of file descriptor 1).
class StdoutCapture {
 public:
  StdoutCapture() { ::testing::internal::CaptureStdout(); }
  ~StdoutCapture() { take(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // What was written so far; ends the capture.
  std::string take() {
    if (!taken_) text_ = ::testing::internal::GetCapturedStdout();
    taken_ = true;
    return text_;
  }

 private:
  bool taken_ = false;
  std::string text_;
};

// The lines of `text` that begin with one of the labels, in order (the
// plain lines among the log lines that also reach standard output).
inline std::vector<std::string> plainLines(std::string_view text,
                                           std::initializer_list<std::string_view> labels) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    for (const auto label : labels)
      if (line.starts_with(label)) {
        out.emplace_back(line);
        break;
      }
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return out;
}

}  // namespace qel::api::wallet_test

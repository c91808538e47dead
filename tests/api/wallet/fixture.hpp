#pragma once
// The wallet API service as the tests drive it: a real WalletService in
// this process, its API and administration ports on 127.0.0.1 and ports the
// system picks, its log file in a directory of its own, dialled to an
// in-process fake chain node that records what it receives. Plus the keys
// and the envelope texts the route tests compare against.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "api/service/reload_actions.hpp"
#include "api/service/wallet_service.hpp"
#include "api/service/wallet_settings.hpp"
#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "crypto/hex.hpp"
#include "http/test_client.hpp"
#include "log/temp_dir.hpp"
#include "settings/parsed_config.hpp"
#include "support/fake_node.hpp"

namespace qel::api::wallet_test {

namespace rpc = node::rpc;

// What start-up does before the routes serve: the chain library's tables
// and the main network ("Qel" prefixes).
inline void setUpMainnet() {
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
}

// The app.conf of a test service on `node`: the API and administration
// ports on 127.0.0.1 and ports the system picks, node calls without a
// deadline, a watch loop that asks once and then waits an hour; then the
// lines of `settings`, which win.
inline std::string testServiceConfig(const qel::test::FakeNode& node, std::string_view runMode,
                                     const std::vector<std::string>& settings = {}) {
  std::string text = "RunMode = " + std::string(runMode) + "\nhostHttp_mit_qel = " + node.target() +
                     "\nHTTPAddr = 127.0.0.1\nHTTPPort = 0\n"
                     "NodeQueryTimeoutMs = 0\n"
                     "NodeWatchIntervalMs = 3600000\nNodeWatchRetryMs = 3600000\n"
                     "EnableAdmin = true\nAdminAddr = 127.0.0.1\nAdminPort = 0\n";
  for (const std::string& line : settings) text += line + "\n";
  return text;
}

// The settings of testServiceConfig, with the log file in `logDirectory`
// and a node that comes back reconnected within 100 ms; none (and a test
// failure) when a setting does not read.
inline std::optional<WalletSettings> testServiceSettings(
    const qel::test::FakeNode& node, const std::filesystem::path& logDirectory,
    std::string_view runMode = "prod", const std::vector<std::string>& settings = {}) {
  auto read = WalletSettings::read(parsed(testServiceConfig(node, runMode, settings)));
  if (!read) {
    ADD_FAILURE() << read.error().text();
    return std::nullopt;
  }
  read->log.file.directory = logDirectory;
  read->nodes.channel.initialReconnectBackoff = std::chrono::milliseconds(50);
  read->nodes.channel.maxReconnectBackoff = std::chrono::milliseconds(100);
  return std::move(read).value();
}

// Until the watch loop's first round has ended (at most 10 s).
inline bool waitForTheFirstWatch(const WalletService& service) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (service.readiness().reason() != "node not asked yet") return true;
  return false;
}

class WalletServer {
 public:
  // The service of testServiceSettings. The node has been asked its height
  // once when the constructor returns, and that call is forgotten.
  explicit WalletServer(std::string runMode = "prod", std::vector<std::string> settings = {}) {
    const auto read = testServiceSettings(node, logDirectory_.path(), runMode, settings);
    if (!read) return;
    EXPECT_EQ(service_.start(*read, {}, reload_), WalletService::Started::Serving);
    EXPECT_TRUE(waitForTheFirstWatch(service_));
    node.forgetRequests();
  }
  ~WalletServer() { EXPECT_EQ(service_.drain(), 0) << "requests were cut"; }
  WalletServer(const WalletServer&) = delete;
  WalletServer& operator=(const WalletServer&) = delete;

  // The reply to a GET of `target`, header fields and all; the status must be 200.
  test::Reply reply(std::string_view target) {
    test::TestClient http(port());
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

  std::uint16_t port() const { return service_.port(); }
  const WalletService& service() const { return service_; }

  qel::test::FakeNode node;

 private:
  testing::TempDir logDirectory_;
  ReloadActions reload_;
  WalletService service_;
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

#pragma once
// The two programs of the quick start, run for one test: qel-devnode and
// qel-wallet-api pointed at it, each on a port the system picks, in a
// temporary directory that holds the service's configuration, its log and
// the node's state file. Paths of the programs come from the build.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "child_process.hpp"

namespace qel::e2e {

// One line of the node's account table.
struct DevAccount {
  std::string scheme;      // "secp256k1" or "ed25519"
  std::string address;     // native text
  std::string pri;         // as the "pri" parameter takes it
  std::string ethAddress;  // "0x" form; secp256k1 only
};

struct DevToken {
  std::string symbol;
  std::string contract;  // "0x" checksummed
  unsigned decimals = 0;
};

// A parsed envelope; the element lives as long as the reply.
struct ApiReply {
  int status = 0;
  std::string body;
  std::shared_ptr<simdjson::dom::parser> parser;
  simdjson::dom::element root;

  std::int64_t errCode() const;
  std::string msg() const;
  simdjson::dom::element data() const;
  // "data" as a string (empty when it is not one).
  std::string text() const;
  // "data" as a number (-1 when it is not one).
  std::int64_t number() const;
  // "data" as JSON text, e.g. "{}" or "[...]".
  std::string json() const;
};

struct StackOptions {
  // More lines of the service's app.conf, e.g. "NodeCallTimeoutMs = 500".
  std::vector<std::string> serviceConfig;
  // More arguments of the node, e.g. {"--secp256k1-accounts", "8"}.
  std::vector<std::string> nodeArgs;
  // A program the node is started through, e.g. {"prlimit", "--fsize=8192", "--"}.
  std::vector<std::string> nodeLauncher;
  // The node's and the service's ports; 0: the system picks one. A node
  // started again keeps the port it had.
  std::uint16_t nodePort = 0;
  std::uint16_t apiPort = 0;
  // The service's standard output a pipe whose reader has gone; the
  // service's start is then seen in its log file.
  bool stdoutClosed = false;
};

// A port on 127.0.0.1 that nobody listened on a moment ago.
std::uint16_t freePort();

class Stack {
 public:
  // A fresh directory below the system's temporary one.
  explicit Stack(const std::string& name, StackOptions options = {});
  ~Stack();

  // Starts the node (seed "e2e", state file in the directory) and the
  // service on it; false when either does not come up (the reason is in
  // `problem`).
  bool start();
  void stop();

  // The two halves of start(). startService without waiting returns once
  // the service has printed "a3", or it would dial a node that is down.
  bool startNode();
  StackOptions& options() { return options_; }
  bool startService(bool waitUntilServing = true);
  // Until the service reports that it listens, at most `bound`.
  bool waitUntilServing(std::chrono::seconds bound);
  // The service's "listener.log" as it is now.
  std::string logFile() const;
  void stopNode();
  ChildProcess* node() { return node_.get(); }
  ChildProcess* service() { return api_.get(); }
  std::uint16_t apiPort() const { return apiPort_; }  // 0 with EnableHTTP = false
  // The HTTPS listener's port, once the service has logged it; 0 without one.
  std::uint16_t httpsPort();

  ApiReply get(const std::string& route,
               const std::vector<std::pair<std::string, std::string>>& params,
               std::chrono::milliseconds bound = std::chrono::seconds(60));

  const std::vector<DevAccount>& accounts() const { return accounts_; }
  const DevAccount& account(const std::string& scheme, std::size_t index) const;
  const std::vector<DevToken>& tokens() const { return tokens_; }
  const std::string& nodeEndpoint() const { return nodeEndpoint_; }
  const std::filesystem::path& directory() const { return directory_; }

  std::string problem;

 private:
  StackOptions options_;
  std::filesystem::path directory_;
  std::unique_ptr<ChildProcess> node_;
  std::unique_ptr<ChildProcess> api_;
  std::string nodeEndpoint_;
  std::uint16_t apiPort_ = 0;
  std::vector<DevAccount> accounts_;
  std::vector<DevToken> tokens_;
};

}  // namespace qel::e2e

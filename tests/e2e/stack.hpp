#pragma once
// The two programs of the quick start, run for one test: qel-devnode and
// qel-wallet-api pointed at it, each on a port the system picks, in a
// temporary directory that holds the service's configuration, its log and
// the node's state file. Paths of the programs come from the build.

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

class Stack {
 public:
  // A fresh directory below the system's temporary one.
  explicit Stack(const std::string& name);
  ~Stack();

  // Starts the node (seed "e2e", state file in the directory) and the
  // service on it; false when either does not come up (the reason is in
  // `problem`).
  bool start();
  void stop();

  ApiReply get(const std::string& route,
               const std::vector<std::pair<std::string, std::string>>& params);

  const std::vector<DevAccount>& accounts() const { return accounts_; }
  const DevAccount& account(const std::string& scheme, std::size_t index) const;
  const std::vector<DevToken>& tokens() const { return tokens_; }
  const std::string& nodeEndpoint() const { return nodeEndpoint_; }
  const std::filesystem::path& directory() const { return directory_; }

  std::string problem;

 private:
  std::filesystem::path directory_;
  std::unique_ptr<ChildProcess> node_;
  std::unique_ptr<ChildProcess> api_;
  std::string nodeEndpoint_;
  std::uint16_t apiPort_ = 0;
  std::vector<DevAccount> accounts_;
  std::vector<DevToken> tokens_;
};

}  // namespace qel::e2e

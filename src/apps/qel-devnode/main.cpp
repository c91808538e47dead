// qel-devnode: a development chain node on one machine. Funded accounts of
// both signature schemes and built-in ERC-20 tokens from a seed, instant
// blocks (or a fixed block time), an optional state file; service Greeter
// on 127.0.0.1. Stops on SIGINT or SIGTERM.

#include <signal.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "crypto/hex.hpp"
#include "devnode/banner.hpp"
#include "devnode/block_timer.hpp"
#include "devnode/chain_backend.hpp"
#include "devnode/fixed_backend.hpp"
#include "devnode/genesis.hpp"
#include "devnode/ledger.hpp"
#include "devnode/server.hpp"
#include "devnode/state_file.hpp"
#include "devnode/tls_credentials.hpp"

namespace {

using namespace qel::devnode;

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 9090;
  GenesisSettings genesis;
  std::uint64_t balanceQel = 1'000'000;
  std::vector<std::string> tokens;
  unsigned blockTime = 0;
  std::string stateFile;
  bool fixedAnswers = false;
  bool quiet = false;
  DevNodeTls tls;
};

void say(const std::string& line) {
  qel::devnode::printLine(stdout, line);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "qel-devnode: %s\n", text.c_str());
  return 1;
}

// Blocks SIGINT and SIGTERM in every thread, then waits for one of them.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  void wait() {
    int signal = 0;
    sigwait(&set_, &signal);
  }

 private:
  sigset_t set_;
};

void printBlock(const qel::chain::Block& block) {
  std::string line = "block " + std::to_string(block.Height) +
                     " sealed: " + std::to_string(block.Transactions.size()) + " transaction(s)";
  // The first hashes only: a full block holds 1428.
  for (std::size_t i = 0; i < block.Transactions.size() && i < 8; ++i)
    line += " " + block.Transactions[i].HashToString();
  if (block.Transactions.size() > 8) line += " ...";
  say(line);
}

// The chain: the genesis, the state file replayed over it (or a new state
// file written), persistence and block lines from then on.
qel::Result<std::unique_ptr<Ledger>> openLedger(const Options& options, const Genesis& genesis) {
  LedgerOptions settings;
  settings.instantBlocks = options.blockTime == 0;
  if (!options.stateFile.empty()) {
    settings.persist = [path = options.stateFile](qel::ByteView image) {
      return writeStateFile(path, image);
    };
  }
  if (!options.quiet) settings.sealed = printBlock;
  auto ledger = std::make_unique<Ledger>(genesis, settings);
  if (!options.stateFile.empty()) {
    auto bytes = readStateFile(options.stateFile);
    if (!bytes) return bytes.error();
    if (*bytes) {
      auto blocks = parseBlocks(**bytes);
      if (!blocks) return qel::Error(options.stateFile + ": " + blocks.error().text());
      // The replay neither writes the file nor prints block lines.
      if (auto replayed = ledger->replay(*blocks); !replayed)
        return qel::Error(options.stateFile + ": " + replayed.error().text());
      say("state loaded from " + options.stateFile + ": height " +
          std::to_string(ledger->height()));
    } else if (auto written = writeStateFile(options.stateFile, ledger->image()); !written) {
      // A new state file is written at once, so that a path that cannot
      // be written stops the start instead of the first block.
      return written.error();
    }
  }
  return ledger;
}

int run(const Options& options) {
  StopSignals signals;  // before any thread starts, so that all inherit the mask
  qel::chain::setUpChainLibrary();
  qel::chain::SetNetWork("mainnet");

  GenesisSettings settings = options.genesis;
  if (options.balanceQel > std::numeric_limits<std::uint64_t>::max() / kUnitsPerQel)
    return fail("--balance too large: at most 184467440 Qel per account");
  settings.balanceUnits = options.balanceQel * kUnitsPerQel;
  if (!options.tokens.empty()) {
    settings.tokens.clear();
    for (const auto& text : options.tokens) {
      if (text == "none") continue;
      auto token = parseTokenSettings(text);
      if (!token) return fail(token.error().text());
      settings.tokens.push_back(std::move(*token));
    }
  }
  auto genesis = makeGenesis(settings);
  if (!genesis) return fail(genesis.error().text());

  std::unique_ptr<Ledger> ledger;
  std::unique_ptr<Backend> backend;
  if (options.fixedAnswers) {
    auto fixed = FixedBackend::make(*genesis);
    if (!fixed) return fail(fixed.error().text());
    backend = std::make_unique<FixedBackend>(std::move(*fixed));
  } else {
    auto opened = openLedger(options, *genesis);
    if (!opened) return fail(opened.error().text());
    ledger = std::move(*opened);
    backend = std::make_unique<ChainBackend>(*ledger);
  }

  say("qel-devnode " QEL_VERSION " on mainnet, chain id 2559" +
      std::string(options.fixedAnswers ? ", fixed answers" : "") +
      (options.blockTime ? ", block time " + std::to_string(options.blockTime) + " s"
                         : ", instant blocks"));
  say("accounts (scheme, address, balance, private key as \"pri\" takes it):");
  printAccounts(stdout, *genesis);

  auto credentials = serverCredentials(options.tls);
  if (!credentials) return fail(credentials.error().text());
  auto server = Server::start(options.host, options.port, *backend, *credentials);
  if (!server) return fail(server.error().text());
  std::optional<BlockTimer> timer;
  if (ledger && options.blockTime > 0)
    timer.emplace(*ledger, std::chrono::seconds(options.blockTime));
  if (options.tls.enabled())
    say(options.tls.clientCaFile.empty() ? "gRPC over TLS"
                                         : "gRPC over TLS, client certificate required");
  say("listening on " + (*server)->endpoint());

  signals.wait();
  say("stopping");
  (*server)->shutdown();
  timer.reset();
  if (ledger) ledger->sealPending();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"qel-devnode: a development chain node for the Qel wallet API"};
  app.set_version_flag("--version", "qel-devnode " QEL_VERSION);
  app.add_option("--addr", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
      ->capture_default_str();
  app.add_option("--seed", options.genesis.seed, "Seed text of the development keys")
      ->capture_default_str();
  app.add_option("--secp256k1-accounts", options.genesis.secp256k1Accounts,
                 "Number of secp256k1 accounts")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  app.add_option("--ed25519-accounts", options.genesis.ed25519Accounts,
                 "Number of ed25519 accounts")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  app.add_option("--balance", options.balanceQel, "Qel given to each account")
      ->capture_default_str();
  app.add_option("--token", options.tokens,
                 "Token contract SYMBOL:DECIMALS:SUPPLY (repeatable; replaces the default "
                 "QDT:18:1000000; \"none\" for no token)");
  app.add_option("--block-time", options.blockTime,
                 "Seconds between blocks; 0 seals a block for every transaction")
      ->capture_default_str();
  app.add_option("--state", options.stateFile,
                 "State file: loaded at start, written after every block");
  app.add_flag("--fixed-answers", options.fixedAnswers,
               "Load-test mode: canned answers, transfers parsed but not applied");
  app.add_flag("--quiet", options.quiet, "No line per sealed block");
  app.add_option("--tls-cert", options.tls.certFile,
                 "PEM certificate (chain) of the gRPC port; with --tls-key the port speaks TLS");
  app.add_option("--tls-key", options.tls.keyFile, "PEM private key of --tls-cert");
  app.add_option("--tls-client-ca", options.tls.clientCaFile,
                 "PEM roots: demand a client certificate issued by one of them (mutual TLS)");
  CLI11_PARSE(app, argc, argv);
  if (options.fixedAnswers && !options.stateFile.empty())
    return fail("--fixed-answers keeps no state: drop --state");
  return run(options);
}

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
#include "command_line.hpp"
#include "crypto/hex.hpp"
#include "devnode/banner.hpp"
#include "devnode/block_timer.hpp"
#include "devnode/chain_backend.hpp"
#include "devnode/control.hpp"
#include "devnode/control_server.hpp"
#include "devnode/eth_rpc.hpp"
#include "devnode/eth_rpc_server.hpp"
#include "devnode/fault_injector.hpp"
#include "devnode/fixed_backend.hpp"
#include "devnode/genesis.hpp"
#include "devnode/ledger.hpp"
#include "devnode/server.hpp"
#include "devnode/state_file.hpp"
#include "devnode/tls_credentials.hpp"

namespace {

using namespace qel::devnode;

// main binds each field to a command-line option and run then reads the filled record without
// changing it. A value set here is the default that holds when the option is absent; for options
// with capture_default_str it is also what --help shows, so a change here changes the help text.
struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 9090;
  GenesisSettings genesis;
  std::string balance = "1000000";
  // Empty unless --accounts was given; main spreads it over the two counts in genesis after
  // parsing.
  std::optional<std::uint32_t> accounts;
  bool noAutoMine = false;
  // Presence turns the control port on, not the number: 0 still opens it, on a free port. This
  // differs from ethRpcPort, where 0 means off.
  std::optional<std::uint16_t> controlPort;
  std::uint16_t ethRpcPort = 0;  // 0: off
  std::vector<std::string> faults;
  // Empty keeps the token list that GenesisSettings starts with; one entry or more replaces it.
  std::vector<std::string> tokens;
  unsigned blockTime = 0;
  std::string stateFile;
  bool recover = false;
  bool fixedAnswers = false;
  bool quiet = false;
  DevNodeTls tls;
};

void say(const std::string& line) {
  qel::devnode::printLine(stdout, line);
}

// Gives the exit status back, so that run can report a failed start and leave in one statement.
int fail(const std::string& text) {
  std::fprintf(stderr, "qel-devnode: %s\n", text.c_str());
  return 1;
}

// Blocks SIGINT and SIGTERM in every thread, then waits for one of them.
class StopSignals {
 public:
  // sigwait needs the signals blocked, and a thread takes over the mask of the one that creates
  // it. A thread started before this constructor could still take SIGINT or SIGTERM by the default
  // action and end the process without the orderly stop.
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // A signal that came in during the start stays pending while blocked, so this call then returns
  // at once instead of losing it.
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
  // With 10 transactions the line names 8 hashes and ends in " ..."; with exactly 8 it has no
  // dots.
  if (block.Transactions.size() > 8) line += " ...";
  say(line);
}

// The chain and its state file (declared first: it outlives the ledger).
struct Chain {
  std::unique_ptr<StateFile> file;
  std::unique_ptr<Ledger> ledger;
};

// The genesis, the state file replayed over it (or a new state file
// written at once, so that a path that cannot be written stops the start
// instead of the first block), writes and block lines from then on.
qel::Result<Chain> openChain(const Options& options, const Genesis& genesis) {
  Chain chain;
  LedgerOptions settings;
  // Instant blocks need both conditions: --block-time 5 leaves sealing to the timer in run, and
  // --no-auto-mine leaves accepted transactions pending.
  settings.instantBlocks = options.blockTime == 0 && !options.noAutoMine;
  if (!options.quiet) settings.sealed = printBlock;
  std::vector<StateEntry> entries;
  bool created = false;
  if (!options.stateFile.empty()) {
    auto opened = StateFile::open(
        options.stateFile, {EntryKind::block, genesis.block.Serialize()},
        options.recover ? StateRecovery::keepOlderCommit : StateRecovery::refuseDamage);
    if (!opened) return opened.error();
    if (opened->dropped != 0)
      say("state file " + options.stateFile +
          ": its newest commit is damaged; kept the older one (" + std::to_string(opened->dropped) +
          " bytes after it dropped)");
    // The file gets its owner before the ledger exists, because the ledger is handed only the raw
    // pointer below. An early error return destroys the ledger first, then the file.
    chain.file = std::move(opened->file);
    entries = std::move(opened->entries);
    created = opened->created;
    settings.log = chain.file.get();
  }
  chain.ledger = std::make_unique<Ledger>(genesis, settings);
  // A file created by this start is not replayed: the ledger was just built from the same genesis
  // that the file was opened with.
  if (!entries.empty() && !created) {
    if (auto replayed = chain.ledger->replay(entries); !replayed)
      return qel::Error(options.stateFile + ": " + replayed.error().text());
    say("state loaded from " + options.stateFile + ": height " +
        std::to_string(chain.ledger->height()) + ", " +
        std::to_string(chain.ledger->pendingCount()) + " pending");
  }
  return chain;
}

// --balance, --fault and --token values are checked while the command line is read,
// so that a bad one is a usage error.
// A check that reads the value with `parse` and gives its error text.
template <class Parse>
CLI::Validator parsedBy(Parse parse, const char* form) {
  // CLI11 takes an empty string as "accepted" and any other text as the reason for refusal. The
  // parsed value is thrown away here, so run parses the same text again. parse is captured by
  // value because the validator outlives this call.
  return CLI::Validator(
      [parse](std::string& text) -> std::string {
        auto parsed = parse(text);
        return parsed ? std::string() : parsed.error().text();
      },
      form);
}

CLI::Validator balanceCheck() {
  return parsedBy([](const std::string& text) { return parseQelText(text); }, "QEL");
}

CLI::Validator faultCheck() {
  return parsedBy([](const std::string& text) { return parseFaultRule(text); }, "RPC:KIND=VALUE");
}

// "none" turns the development token off; anything else is read as settings.
CLI::Validator tokenCheck() {
  // Written out rather than made with parsedBy, since "none" must pass without reaching
  // parseTokenSettings.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text == "none") return {};
        auto token = parseTokenSettings(text);
        return token ? std::string() : token.error().text();
      },
      "SYMBOL:DECIMALS:SUPPLY");
}

// Starts everything, waits for a stop signal and shuts down; a failed start returns 1 through
// fail. The order of the locals matters: they are destroyed in reverse, and the later ones
// (servers, control, timer) hold references to the earlier ones (faults, chain, backend). A new
// local belongs after whatever it refers to.
int run(const Options& options) {
  StopSignals signals;  // before any thread starts, so that all inherit the mask
  // A file size limit makes a write fail (and the change refused) instead
  // of ending the node.
  ::signal(SIGXFSZ, SIG_IGN);
  qel::chain::setUpChainLibrary();
  qel::chain::SetNetWork("mainnet");

  GenesisSettings settings = options.genesis;
  // The validator sees only values given on the command line. The default in Options does not pass
  // through it, so it must itself be a text that parseQelText accepts, or value() throws here.
  settings.balanceUnits = parseQelText(options.balance).value();  // checked while parsing
  // The first --token drops the default list. "none" adds nothing, so "--token none" alone leaves
  // no token, while "none" together with one SYMBOL:DECIMALS:SUPPLY leaves that one.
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
  FaultInjector faults(settings.seed);
  for (const auto& text : options.faults) {
    auto rule = parseFaultRule(text);
    if (!rule) return fail("--fault: " + rule.error().text());
    faults.set(std::move(*rule));
  }

  // With fixed answers chain.ledger stays null; the code below tests it before each dereference.
  Chain chain;
  std::unique_ptr<Backend> backend;
  if (options.fixedAnswers) {
    auto fixed = FixedBackend::make(*genesis);
    if (!fixed) return fail(fixed.error().text());
    backend = std::make_unique<FixedBackend>(std::move(*fixed));
  } else {
    auto opened = openChain(options, *genesis);
    if (!opened) return fail(opened.error().text());
    // Moving the Chain hands over ownership only. The ledger and the file stay at their heap
    // addresses, so the log pointer set in openChain remains valid.
    chain = std::move(*opened);
    backend = std::make_unique<ChainBackend>(*chain.ledger);
  }

  // Examples of the tail: no options gives ", instant blocks"; --no-auto-mine gives ", mining on
  // demand"; --block-time 5 with --no-auto-mine gives ", block time 5 s, mining on demand".
  say("qel-devnode " QEL_VERSION " on mainnet, chain id 2559" +
      std::string(options.fixedAnswers ? ", fixed answers" : "") +
      (options.blockTime    ? ", block time " + std::to_string(options.blockTime) + " s"
       : options.noAutoMine ? ""
                            : ", instant blocks") +
      (options.noAutoMine ? ", mining on demand" : ""));
  say("accounts (scheme, address, balance, private key as \"pri\" takes it):");
  printAccounts(stdout, *genesis);

  auto credentials = serverCredentials(options.tls);
  if (!credentials) return fail(credentials.error().text());
  auto server = Server::start(options.host, options.port, *backend, &faults, *credentials);
  if (!server) return fail(server.error().text());
  // Made even without a control port, and takes the ledger as a pointer because there is none with
  // fixed answers.
  Control control(chain.ledger.get(), faults);
  std::unique_ptr<ControlServer> controlServer;
  if (options.controlPort) {
    auto started = ControlServer::start(*options.controlPort, control);
    if (!started) return fail("--control-port: " + started.error().text());
    controlServer = std::move(*started);
    say("control port on http://127.0.0.1:" + std::to_string(controlServer->port()));
  }
  // Declared before its server, which works on a reference to it and so must be destroyed first.
  std::optional<EthRpc> ethRpc;
  std::unique_ptr<EthRpcServer> ethRpcServer;
  if (options.ethRpcPort != 0 && chain.ledger) {
    ethRpc.emplace(*chain.ledger, QEL_VERSION);
    auto started = EthRpcServer::start(options.ethRpcPort, *ethRpc);
    if (!started) return fail("--eth-rpc-port: " + started.error().text());
    ethRpcServer = std::move(*started);
    say("Ethereum JSON-RPC on http://127.0.0.1:" + std::to_string(ethRpcServer->port()));
  }
  // Looks for the empty list in the JSON text itself, so it depends on that exact spelling without
  // blanks; a change in how json() formats would print this line on every start.
  if (faults.json().find("\"faults\":[]") == std::string::npos) say("faults: " + faults.json());
  std::optional<BlockTimer> timer;
  if (chain.ledger && options.blockTime > 0)
    timer.emplace(*chain.ledger, std::chrono::seconds(options.blockTime));
  if (options.tls.enabled())
    say(options.tls.clientCaFile.empty() ? "gRPC over TLS"
                                         : "gRPC over TLS, client certificate required");
  // Printed last, once the other ports are open and the timer runs, so a script that waits for
  // this line can use them all.
  say("listening on " + (*server)->endpoint());

  signals.wait();
  say("stopping");
  // The servers stop before the timer and the final seal, so that the last block comes after the
  // requests they took.
  if (controlServer) controlServer->stop();
  if (ethRpcServer) ethRpcServer->stop();
  (*server)->shutdown();
  // Ends the timer before the seal below, so that the two do not seal side by side.
  timer.reset();
  // Pending transactions of a block time go into a last block; mined on
  // demand they stay pending (and in the state file).
  if (chain.ledger && !options.noAutoMine) chain.ledger->sealPending();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"qel-devnode: a development chain node for the Qel wallet API", "qel-devnode"};
  app.set_version_flag("--version", "qel-devnode " QEL_VERSION);
  app.add_option("--addr", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
      ->capture_default_str();
  app.add_option("--seed", options.genesis.seed, "Seed text of the development keys")
      ->capture_default_str();
  app.add_option("--accounts", options.accounts,
                 "Number of accounts of each scheme (the two flags below override it)")
      ->check(CLI::Range(0, 1000));
  app.add_option("--secp256k1-accounts", options.genesis.secp256k1Accounts,
                 "Number of secp256k1 accounts")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  app.add_option("--ed25519-accounts", options.genesis.ed25519Accounts,
                 "Number of ed25519 accounts")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  app.add_option("--balance", options.balance,
                 "Qel given to each account, a decimal such as 1000 or 0.5")
      ->capture_default_str()
      ->check(balanceCheck());
  app.add_option("--token", options.tokens,
                 "Token contract SYMBOL:DECIMALS:SUPPLY (repeatable; replaces the default "
                 "QDT:18:1000000; \"none\" for no token)")
      ->check(tokenCheck());
  app.add_option("--block-time", options.blockTime,
                 "Seconds between blocks; 0 seals a block for every transaction")
      ->capture_default_str();
  app.add_option(
      "--state", options.stateFile,
      "State file: loaded at start, every change written to it before it is acknowledged");
  // needs looks its option up by name at this call, so --state has to be added before this flag.
  app.add_flag("--recover", options.recover,
               "Start from the older commit of a state file whose newest commit is damaged, "
               "dropping what only the newest held")
      ->needs("--state");
  app.add_flag("--no-auto-mine", options.noAutoMine,
               "Keep accepted transactions pending until mined (POST /mine on the control "
               "port, or --block-time)");
  app.add_option("--control-port", options.controlPort,
                 "Open the control port (HTTP on 127.0.0.1) on this port; 0 picks a free one");
  app.add_option("--fault", options.faults,
                 "Inject a fault, RPC:KIND=VALUE[,...] (repeatable); see the README")
      ->check(faultCheck());
  auto* ethRpcPort = app.add_option(
      "--eth-rpc-port", options.ethRpcPort,
      "Answer Ethereum JSON-RPC (HTTP POST on 127.0.0.1) on this port; 0 (the default) is off");
  // Added after the options it excludes, as those given by name must already exist when excludes
  // is called.
  auto* fixed = app.add_flag("--fixed-answers", options.fixedAnswers,
                             "Load-test mode: canned answers, transfers parsed but not applied");
  app.add_flag("--quiet", options.quiet, "No line per sealed block");
  // The canned answers keep no state and no chain.
  fixed->excludes("--state")->excludes("--no-auto-mine")->excludes(ethRpcPort);
  app.add_option("--tls-cert", options.tls.certFile,
                 "PEM certificate (chain) of the gRPC port; with --tls-key the port speaks TLS");
  app.add_option("--tls-key", options.tls.keyFile, "PEM private key of --tls-cert");
  app.add_option("--tls-client-ca", options.tls.clientCaFile,
                 "PEM roots: demand a client certificate issued by one of them (mutual TLS)");
  // Kept to ask after parsing whether each flag was given.
  auto* secp = app.get_option("--secp256k1-accounts");
  auto* ed = app.get_option("--ed25519-accounts");
  if (const auto exit = qel::apps::parseCommandLine(app, argc, argv)) return *exit;
  // count() tells a given flag from a default, so an explicit count wins even when it equals the
  // default. "--accounts 5 --ed25519-accounts 2" gives 5 secp256k1 and 2 ed25519 accounts.
  if (options.accounts) {
    if (secp->count() == 0) options.genesis.secp256k1Accounts = *options.accounts;
    if (ed->count() == 0) options.genesis.ed25519Accounts = *options.accounts;
  }
  return run(options);
}

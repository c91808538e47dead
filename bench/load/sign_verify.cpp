// The raw rate of a native transfer's signature work, without HTTP or the
// node: the sign hash of a Transaction, Sign with the sender's key, and
// Verify against the sender's address, the library calls that the service
// makes for every transfer, on a given number of threads.
//
//   bench_sign_verify --scheme secp256k1 [--threads N] --seconds 3
//   bench_sign_verify --print-threads      the service's HTTP thread count

#include <CLI/CLI.hpp>

#include <map>
#include <string>

#include "api/http/server.hpp"
#include "chain/network.hpp"
#include "chain/sig_registry.hpp"
#include "chain/startup.hpp"
#include "devnode/genesis.hpp"
#include "loop_options.hpp"
#include "timed_loop.hpp"

int main(int argc, char** argv) {
  using namespace qel;
  CLI::App app{"Sign-plus-verify rate of native transfers."};
  std::string scheme = "secp256k1";
  bench::LoopOptions loop;
  loop.threads = api::defaultServerThreads();
  app.add_option("--scheme", scheme, "secp256k1 or ed25519")
      ->check(CLI::IsMember({"secp256k1", "ed25519"}))
      ->capture_default_str();
  bench::addLoopOptions(app, loop, "threads signing at once");
  bool printThreads = false;
  app.add_flag("--print-threads", printThreads,
               "print the service's number of HTTP server threads on this machine and stop");
  CLI11_PARSE(app, argc, argv);
  if (printThreads) {
    std::printf("%u\n", api::defaultServerThreads());
    return 0;
  }

  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  auto genesis = devnode::makeGenesis(devnode::GenesisSettings{});
  if (!genesis) {
    std::fprintf(stderr, "bench_sign_verify: %s\n", genesis.error().text().c_str());
    return 1;
  }
  const auto wanted =
      scheme == "ed25519" ? devnode::KeyScheme::ed25519 : devnode::KeyScheme::secp256k1;
  const devnode::DevKey* from = nullptr;
  for (const auto& key : genesis->keys)
    if (key.scheme == wanted && from == nullptr) from = &key;
  const devnode::DevKey& to = genesis->keys.back();

  chain::Transaction base;
  base.From = from->address;
  base.To = to.address;
  base.Amount = 150'000'000'000;
  base.GasLimit = base.GasFeeCap = base.GasPrice = 21000;
  const auto type = static_cast<std::uint8_t>(from->scheme);
  const auto figures =
      bench::runTimedLoop(loop.threads, loop.warmup, loop.seconds, [&](unsigned, std::size_t i) {
        chain::Transaction tx = base;
        tx.Nonce = i;
        const Hash32 signHash = tx.SignHash();
        auto signature = chain::Sign(type, from->privateKey.view(), signHash);
        return signature && chain::Verify(*signature, tx.From.raw(), signHash).ok();
      });
  bench::printLoopFigures(("sign_verify_" + scheme).c_str(), loop.threads, figures);
  return figures.failures == 0 ? 0 : 1;
}

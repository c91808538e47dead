// A chain node for the lookup benchmarks: service Greeter on 127.0.0.1
// whose GetBlockByNum answers, for each height named by --sizes, a block of
// that many transactions (bench_block.hpp), and GetMaxBlockHeight the
// largest of them. Prints "listening on <host:port>"; stops on SIGINT or
// SIGTERM.
//
//   bench_block_node --sizes 1000,10000 [--port 0]

#include <signal.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_block.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "devnode/backend.hpp"
#include "devnode/server.hpp"

namespace {

// Answers from blocks serialized before the server starts, so a request costs a map lookup and a
// copy, not an encoding. The map is const after construction, which lets concurrent calls read it
// without a lock.
class BlockBackend final : public qel::devnode::Backend {
 public:
  explicit BlockBackend(std::map<std::uint64_t, std::string> blocks) : blocks_(std::move(blocks)) {}

  grpc::Status GetBlockByNum(const ::message::req_block_by_number& request,
                             ::message::resp_block* response) override {
    const auto found = blocks_.find(request.height());
    // Only the sizes given at start exist as heights; even lower heights, such as 1 when the sizes
    // are 1000 and 10000, get NOT_FOUND.
    if (found == blocks_.end()) return grpc::Status(grpc::StatusCode::NOT_FOUND, "no such block");
    response->set_data(found->second);
    return grpc::Status::OK;
  }

  grpc::Status GetMaxBlockHeight(const ::message::req_max_blockHeight&,
                                 ::message::res_max_blockHeight* response) override {
    // The map is ordered, so its last key is the greatest height. An empty map has no last
    // element, hence the separate 0.
    response->set_max_height(blocks_.empty() ? 0 : blocks_.rbegin()->first);
    return grpc::Status::OK;
  }

 private:
  const std::map<std::uint64_t, std::string> blocks_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A chain node that answers blocks of many transactions."};
  std::vector<std::uint64_t> sizes{1000, 10000};
  std::uint16_t port = 0;
  app.add_option("--sizes", sizes, "transactions per block; each is also the block's height")
      ->delimiter(',')
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100000}))
      ->capture_default_str();
  app.add_option("--port", port, "port on 127.0.0.1; 0 picks a free one")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any server thread starts, because new threads inherit the mask. A stop signal
  // then stays pending until sigwait takes it, even during the building of the blocks, instead of
  // ending the process without a shutdown.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // This and the network choice must come before lookupBlock, which relies on both.
  qel::chain::setUpChainLibrary();
  qel::chain::SetNetWork("mainnet");
  std::map<std::uint64_t, std::string> blocks;
  for (const std::uint64_t size : sizes) {
    auto block = qel::bench::lookupBlock(size);
    if (!block) {
      std::fprintf(stderr, "bench_block_node: %s\n", block.error().text().c_str());
      return 1;
    }
    const qel::Bytes bytes = block->Serialize();
    // The size becomes the key and thus the height to ask for. A size named twice is built twice
    // but leaves one entry.
    blocks[size] = std::string(bytes.begin(), bytes.end());
    std::printf("block %llu: %zu bytes\n", static_cast<unsigned long long>(size), bytes.size());
  }
  // Declared before the server, which uses it by reference, so that it is destroyed after the
  // server.
  BlockBackend backend(std::move(blocks));
  auto server = qel::devnode::Server::start("127.0.0.1", port, backend);
  if (!server) {
    std::fprintf(stderr, "bench_block_node: %s\n", server.error().text().c_str());
    return 1;
  }
  std::printf("listening on %s\n", (*server)->endpoint().c_str());
  // Output to a pipe or file is buffered, and sigwait blocks next; without the flush a script
  // waiting for the endpoint might not see it.
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  (*server)->shutdown();
  return 0;
}

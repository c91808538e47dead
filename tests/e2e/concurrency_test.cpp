// Many transfers and queries at once through the service against the node:
// every transfer that should succeed does, every query answers from the
// node, and the chain ends with exactly what was sent. Also the test that
// runs under ThreadSanitizer (the "tsan" preset).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "stack.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

// One Stack serves two groups of threads at the same time: a sender per account that submits
// transfers with consecutive nonces, and readers that poll balances, nonces, the token balance,
// the height and blocks until the senders are joined. Workers assert nothing themselves; they
// append to two vectors behind one mutex, and the main thread checks those after the joins. The
// final totals are exact because the load is fixed: 16 accounts times 8 transfers gives 128.
constexpr std::size_t kPerScheme = 8;
constexpr std::int64_t kTransfersEach = 8;
constexpr std::size_t kQueryThreads = 8;
// One Qel is 10^11 units: 10^17 units divided by 1000000.
constexpr std::uint64_t kUnitsPerAccount = 100000000000000000u;  // 1000000 Qel
// Comes to 441000000 units per transfer, and the closing sum charges it to token transfers as well
// as native ones.
constexpr std::uint64_t kFee = 21000u * 21000u;

TEST(Concurrency, ParallelTransfersAndQueriesThroughTheServiceLoseNothing) {
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  StackOptions options;
  options.nodeArgs = {"--secp256k1-accounts", std::to_string(kPerScheme), "--ed25519-accounts",
                      std::to_string(kPerScheme), "--quiet"};
  Stack stack("concurrency", options);
  ASSERT_TRUE(stack.start()) << stack.problem;
  const std::vector<DevAccount> accounts = stack.accounts();
  ASSERT_EQ(accounts.size(), 2 * kPerScheme);
  const DevAccount& tokenHolder = stack.account("secp256k1", 0);
  const DevAccount& tokenRecipient = stack.account("secp256k1", 1);

  std::mutex mutex;
  std::vector<std::string> problems, hashes;
  // Takes the mutex itself, so a caller must not already hold it: std::mutex is not recursive and
  // the thread would block on itself.
  const auto problem = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    problems.push_back(what);
  };

  // One sender per account, its nonces in order; the token holder sends its
  // tokens every other time.
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread is already
    // running.
    senders.emplace_back([&, i] {
      const DevAccount& from = accounts[i];
      // The recipients form a ring, with account 15 paying account 0, so native amounts stay
      // within the accounts that are summed at the end.
      const DevAccount& to = accounts[(i + 1) % accounts.size()];
      for (std::int64_t nonce = 0; nonce < kTransfersEach; ++nonce) {
        const bool tokens = from.address == tokenHolder.address && nonce % 2 == 1;
        const ApiReply reply = tokens
                                   ? sendToken(stack, from, tokenRecipient.ethAddress, "2", nonce)
                                   : sendQel(stack, from, to.address, "0.5", nonce);
        if (reply.errCode() != 0 || reply.text().size() != 64) {
          problem("transfer " + from.address + " " + std::to_string(nonce) + ": " + reply.body);
          continue;
        }
        std::lock_guard lock(mutex);
        hashes.push_back(reply.text());
      }
    });
  }
  // Queries meanwhile: every answer comes from the node.
  std::atomic<bool> sending{true};
  std::atomic<std::size_t> queries{0};
  const std::int64_t total = static_cast<std::int64_t>(accounts.size()) * kTransfersEach;
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < kQueryThreads; ++t) {
    readers.emplace_back([&, t] {
      // The round == 0 test gives each reader one full pass even if the senders finish before it
      // is scheduled, so the later check for a nonzero query count does not depend on timing.
      for (std::size_t round = 0; sending || round == 0; ++round) {
        const DevAccount& account = accounts[(t + round) % accounts.size()];
        if (const std::string b = balance(stack, account.address); b.empty() || b == "0")
          problem("balance " + account.address + ": " + b);
        if (const auto n = nonce(stack, account.address); n < 0 || n > kTransfersEach)
          problem("nonce " + account.address + ": " + std::to_string(n));
        if (tokenBalance(stack, tokenHolder.ethAddress).empty()) problem("token balance");
        const std::int64_t h = height(stack);
        if (h < 0 || h > total) problem("height " + std::to_string(h));
        if (h > 0) {
          // The block number stays within 1 to h: with h = 5 and round = 7 it is 1 + 7 % 5 = 3.
          // Block 0 is never asked for.
          const auto block =
              stack.get("GetTxByBlock",
                        {{"blockNum", std::to_string(1 + static_cast<std::int64_t>(round) % h)}});
          if (block.errCode() != 0) problem("block: " + block.body);
        }
        queries += 5;
      }
    });
  }
  // The senders are joined before the flag is cleared, so readers overlap the whole sending phase.
  // Joining the readers too is what lets the checks below use both vectors without the mutex.
  for (auto& sender : senders) sender.join();
  sending = false;
  for (auto& reader : readers) reader.join();

  EXPECT_EQ(problems, std::vector<std::string>());
  EXPECT_GT(queries.load(), 0u);
  EXPECT_EQ(height(stack), total);
  EXPECT_EQ(hashes.size(), static_cast<std::size_t>(total));
  for (const auto& hash : hashes)
    EXPECT_EQ(stack.get("GetTxByHash", {{"hash", hash}}).errCode(), 0) << hash;
  // Transfers between the accounts cancel out, so only fees leave the sum: 16 * 10^17 - 128 *
  // 441000000 = 1599999943552000000, which fits in 64 bits.
  std::uint64_t sum = 0;
  for (const auto& account : accounts) {
    EXPECT_EQ(nonce(stack, account.address), kTransfersEach) << account.address;
    sum += nodeBalance(stack, account.address);
  }
  // Every unit is where a transfer put it, less the fees.
  EXPECT_EQ(sum, accounts.size() * kUnitsPerAccount - static_cast<std::uint64_t>(total) * kFee);
  // The holder sends 2 tokens at each of the nonces 1, 3, 5 and 7, so the recipient ends with 8.
  EXPECT_EQ(tokenBalance(stack, tokenRecipient.ethAddress), std::to_string(kTransfersEach / 2 * 2));
}

}  // namespace
}  // namespace qel::e2e

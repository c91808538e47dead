// A fixed block time seals blocks, empty ones included, until stopped.
#include "devnode/block_timer.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "devnode_fixture.hpp"

namespace qel::devnode {
namespace {

TEST(BlockTimer, SealsUntilStopped) {
  LedgerOptions options;
  options.instantBlocks = false;
  testing::Chain chain(std::move(options));
  ASSERT_TRUE(chain.send(testing::nativeRequest(chain.key(0), chain.key(1), 1, 0), nullptr).ok());
  BlockTimer timer(*chain.ledger, std::chrono::milliseconds(5));
  // Waits for two blocks; the bound only keeps a broken timer from hanging.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (chain.ledger->height() < 2 && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timer.stop();
  const std::uint64_t height = chain.ledger->height();
  ASSERT_GE(height, 2u);
  EXPECT_EQ(chain.block(1)->Transactions.size(), 1u);
  EXPECT_TRUE(chain.block(2)->Transactions.empty());
  timer.stop();  // a second stop does nothing
  EXPECT_EQ(chain.ledger->height(), height);
}

}  // namespace
}  // namespace qel::devnode

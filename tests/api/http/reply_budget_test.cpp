#include "api/http/reply_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "api/http/reply_estimate.hpp"

namespace qel::api {
namespace {

TEST(ReplyBudget, ChargesWhatFitsAndReleasesItWhenTheChargeGoes) {
  ReplyBudget budget(1000);
  {
    ReplyCharge first(budget, 600);
    ASSERT_TRUE(first.charged());
    // One byte too many: 600 + 401 is 1001 of 1000. The 400 asked for next fit exactly and fill
    // the budget.
    const ReplyCharge tooMuch(budget, 401);
    EXPECT_FALSE(tooMuch.charged());
    EXPECT_EQ(budget.inUse(), 600u) << "a charge that did not fit took nothing";
    ReplyCharge rest(budget, 400);
    EXPECT_TRUE(rest.charged());
    EXPECT_TRUE(budget.full());
    ReplyCharge moved = std::move(rest);
    EXPECT_EQ(budget.inUse(), 1000u) << "a move neither charges nor releases";
    moved = ReplyCharge();
    EXPECT_EQ(budget.inUse(), 600u) << "assigning over a charge releases it";
  }
  // The first charge ended with the block and gave back its 600.
  EXPECT_EQ(budget.inUse(), 0u);
}

TEST(ReplyBudget, AResizedChargeTakesWhatItsReplyTakesEvenPastTheBudget) {
  ReplyBudget budget(1000);
  const ReplyCharge other(budget, 300);
  ReplyCharge charge(budget, 100);
  // Unlike a new charge, a resize is not refused: 300 for the other charge and 900 here make 1200
  // of 1000.
  charge.resize(900);
  EXPECT_EQ(budget.inUse(), 1200u) << "a built reply is charged in full";
  EXPECT_TRUE(budget.full());
  EXPECT_FALSE(ReplyCharge(budget, 1).charged()) << "and holds new requests back";
  // Shrinking gives the difference back at once: 300 + 50 leaves 350.
  charge.resize(50);
  EXPECT_EQ(budget.inUse(), 350u);
  ReplyCharge none;
  none.resize(10);
  EXPECT_FALSE(none.charged()) << "an empty charge stays empty";
  EXPECT_EQ(budget.inUse(), 350u);
}

TEST(ReplyBudget, NoBudgetTakesEveryChargeAndStillCountsIt) {
  ReplyBudget budget(0);
  // Far above any real reply: a budget of 0 means no bound, so it is never full.
  ReplyCharge huge(budget, std::size_t{1} << 40);
  EXPECT_TRUE(huge.charged());
  EXPECT_FALSE(budget.full());
  EXPECT_EQ(budget.inUse(), std::size_t{1} << 40);
  EXPECT_EQ(budget.advanceFor(kColdLargeReplyEstimate), 0u)
      << "without a budget the advance is nothing (the in-use figure stays the replies')";
}

TEST(ReplyBudget, TheAdvanceLeavesRoomForSeveralRequestsOfTheLargestReplies) {
  ReplyBudget budget(1600);
  EXPECT_EQ(budget.advanceFor(50), 50u);
  EXPECT_EQ(budget.advanceFor(100), 100u);
  EXPECT_EQ(budget.advanceFor(5000), (1600u - 1600u / kSmallRepliesShare) / kLeastRepliesAtOnce);
}

// Right after start every listing is charged the most any request is, as
// nobody knows yet what its replies take: however many of them wait on a
// slow node, the share kept for small replies still takes small queries
// and transfers.
TEST(ReplyBudget, SmallRepliesFitBesideTheLargestAdvances) {
  ReplyBudget budget(kDefaultReplyBudgetBytes);
  std::vector<ReplyCharge> listings;
  for (int i = 0; i < 8; ++i) {
    ReplyCharge listing(budget, budget.advanceFor(kColdLargeReplyEstimate));
    if (listing.charged()) listings.push_back(std::move(listing));
  }
  EXPECT_EQ(listings.size(), kLeastRepliesAtOnce);
  std::vector<ReplyCharge> small;
  while (small.size() < 100) {
    ReplyCharge query(budget, kColdReplyEstimate);
    ASSERT_TRUE(query.charged()) << small.size() << " small replies fitted";
    small.push_back(std::move(query));
  }
  // A large charge never takes the small replies' share.
  listings.clear();
  ReplyCharge large(budget, kDefaultReplyBudgetBytes - kDefaultReplyBudgetBytes / 16);
  EXPECT_FALSE(large.charged());
}

using Clock = ReplySizeEstimate::Clock;
using std::chrono::seconds;

TEST(ReplySizeEstimate, FollowsTheLargestRecentRequest) {
  // A whole multiple of the period, so that the seconds added below stay inside one period.
  const Clock::time_point start{ReplySizeEstimate::kPeriod * 1000};
  ReplySizeEstimate estimate;
  EXPECT_EQ(estimate.bytes(start), kColdReplyEstimate) << "before any request";
  estimate.observe(3000, start);
  EXPECT_EQ(estimate.bytes(start), 3000u) << "the first request replaces the cold guess";
  estimate.observe(10, start + seconds(1));
  EXPECT_EQ(estimate.bytes(start + seconds(1)), 3000u) << "small requests do not lower it";
  estimate.observe(9000, start + seconds(2));
  EXPECT_EQ(estimate.bytes(start + seconds(2)), 9000u) << "a larger one raises it at once";

  // The next minute still remembers the last one's largest request.
  const auto next = start + ReplySizeEstimate::kPeriod;
  // A thousand small requests do not dilute the figure, as it is a maximum and not an average.
  for (int i = 0; i < 1000; ++i) estimate.observe(1000, next);
  EXPECT_EQ(estimate.bytes(next), 9000u);
  // The minute after that has only the smaller requests of both minutes.
  const auto after = next + ReplySizeEstimate::kPeriod;
  estimate.observe(800, after);
  // The larger of the period before, 1000, and the current one, 800; the 9000 is now two periods
  // back.
  EXPECT_EQ(estimate.bytes(after), 1000u);
}

TEST(ReplySizeEstimate, AQuietSpellKeepsTheLastEstimate) {
  const Clock::time_point start{ReplySizeEstimate::kPeriod * 1000};
  ReplySizeEstimate estimate(kColdLargeReplyEstimate);
  estimate.observe(5000, start);
  // Hours without a request: not cold again (a crowd that waited for the
  // route to go quiet is charged what it was before).
  const auto later = start + 300 * ReplySizeEstimate::kPeriod;
  EXPECT_EQ(estimate.bytes(later), 5000u);
  estimate.observe(700, later);
  EXPECT_EQ(estimate.bytes(later), 5000u) << "the last minute that had requests";
  // One period later the 5000 has dropped out and the 700 is what remains.
  EXPECT_EQ(estimate.bytes(later + ReplySizeEstimate::kPeriod), 700u);
}

TEST(ReplySizeEstimate, ChargesAtLeastAReplyHead) {
  const Clock::time_point start{ReplySizeEstimate::kPeriod * 1000};
  ReplySizeEstimate estimate;
  estimate.observe(0, start);
  // A size of 0 is raised to the least estimate, so a request is not charged nothing.
  EXPECT_EQ(estimate.bytes(start), kLeastReplyEstimate);
}

}  // namespace
}  // namespace qel::api

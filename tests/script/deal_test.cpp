#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/deal.hpp"
#include "script/parse_script.hpp"
#include "script/run_script.hpp"
#include "token_fixture.hpp"

namespace qel::script {
namespace {

using namespace qel::script::testing;
using Numbers = std::map<std::string, std::string>;

Numbers numbers(std::initializer_list<std::pair<const std::string, std::uint64_t>> values) {
  Numbers out;
  for (const auto& [key, value] : values) out[key] = encodeNumber(value);
  return out;
}

Status execute(Stores& s, PendingWrites& mp, const std::string& executor, const std::string& text) {
  auto sc = parseScript(text);
  if (!sc) return sc.error();
  return executeScript(s.db, s.sdb, executor, mp, *sc);
}

// Token GOLD made by A with limit 1000; A holds 100 of the 100 minted and
// has 30 frozen.
class GoldDeals : public ::testing::Test {
 protected:
  GoldDeals() {
    s.creator("GOLD", kA);
    s.number(tKey("GOLD", kA), 1000);
    s.number(cKey("GOLD", kA), 100);
    s.number(bKey("GOLD", kA), 100);
    s.number(fKey("GOLD", kA), 30);
  }
  Stores s;
};

TEST_F(GoldDeals, Successes) {
  struct Case {
    std::string executor;
    std::string text;
    Numbers writes;
  };
  const Case cases[] = {
      {kA, "mint 'GOLD' 900", numbers({{"c/GOLD" + kA, 1000}, {"b/GOLD" + kA, 1000}})},
      {kA, "mint 'GOLD' 0", numbers({{"c/GOLD" + kA, 100}, {"b/GOLD" + kA, 100}})},
      {kA, "transfer 'GOLD' 70 '" + kB + "'",
       numbers({{"b/GOLD" + kA, 30}, {"b/GOLD" + kBeip, 70}})},
      {kA, "transfer 'GOLD' 0 '" + kB + "'",
       numbers({{"b/GOLD" + kA, 100}, {"b/GOLD" + kBeip, 0}})},
      // Upper-case hex digits name the same account.
      {kA, "transfer 'GOLD' 1 'Qel0FB6916095CA1DF60BB79CE92CE3EA74C37C5D359'",
       numbers({{"b/GOLD" + kA, 99}, {"b/GOLD" + kBeip, 1}})},
      {kA, "freeze 'GOLD' '" + kA + "' 50", numbers({{"F/GOLD" + kA, 80}})},
      {kA, "freeze 'GOLD' '" + kA + "' 500", numbers({{"F/GOLD" + kA, 100}})},
      {kA, "freeze 'GOLD' '" + kA + "' " + kMax, numbers({{"F/GOLD" + kA, 100}})},
      {kA, "freeze 'GOLD' 'nobody' 5", numbers({{"F/GOLDnobody", 0}})},
      {kA, "unfreeze 'GOLD' '" + kA + "' 10", numbers({{"F/GOLD" + kA, 20}})},
      {kA, "unfreeze 'GOLD' '" + kA + "' 500", numbers({{"F/GOLD" + kA, 0}})},
      {kA, "unfreeze 'GOLD' '" + kA + "' " + kMax, numbers({{"F/GOLD" + kA, 0}})},
      {kB, "new 'SILVER' 5 6",
       numbers(
           {{"b/SILVER" + kB, 0}, {"t/SILVER" + kB, 5}, {"p/SILVER", 6}, {"F/SILVER" + kB, 0}})},
  };
  for (const Case& c : cases) {
    PendingWrites mp;
    const Status st = execute(s, mp, c.executor, c.text);
    ASSERT_TRUE(st.ok()) << c.text << ": " << st.error().text();
    EXPECT_EQ(mp.numbers, c.writes) << c.text;
  }
}

TEST_F(GoldDeals, Refusals) {
  struct Case {
    std::string executor;
    std::string text;
    std::string error;
  };
  const std::string toB = " '" + kB + "'";
  const Case cases[] = {
      {kA, "new 'GOLD' 1 1", "token exist"},
      {kB, "new 'GOLD' 1 1", "token exist"},
      {kB, "mint 'GOLD' 1", "permission denied"},
      {kAeip, "mint 'GOLD' 1", "permission denied"},  // the creator text is compared exactly
      {kA, "mint 'GOLD' 901", "overflow"},
      {kA, "mint 'GOLD' " + kMax, "overflow"},
      {kA, "transfer 'GOLD' 71" + toB, "insufficient balance"},
      {kA, "transfer 'GOLD' " + kMax + toB, "insufficient balance"},
      {kBeip, "transfer 'GOLD' 1 '" + kA + "'", "insufficient balance"},
      {kA, "transfer 'GOLD' 1 'nonsense'", "invalid address string length"},
      {kA, "transfer 'GOLD' 1 'leQ05aaeb6053f3e94c9b9a09f33669435e7ef1beaed'",
       "unknow address network"},
      {kA, "transfer 'GOLD' 1 '" + kAeip + "'", "invalid address string length"},
      {kA, "transfer 'GOLD' 1 'Qel0zzaeb6053f3e94c9b9a09f33669435e7ef1beaed'",
       "invalid byte in hex string"},
      {kA, "transfer 'SILVER' 1" + toB, "NotExist"},
      {kA, "mint 'SILVER' 1", "NotExist"},
      {kA, "freeze 'SILVER' '" + kA + "' 1", "NotExist"},
      {kA, "unfreeze 'SILVER' '" + kA + "' 1", "NotExist"},
      {kA, "mint 'gold' 1", "NotExist"},
      // Only the creator freezes, even the executor's own balance.
      {kB, "freeze 'GOLD' '" + kB + "' 1", "permission denied"},
      {kB, "unfreeze 'GOLD' '" + kA + "' 1", "permission denied"},
  };
  for (const Case& c : cases) {
    PendingWrites mp;
    mp.numbers["keep"] = encodeNumber(1);  // a failed operation leaves mp as it was
    const PendingWrites before = mp;
    const Status st = execute(s, mp, c.executor, c.text);
    ASSERT_FALSE(st.ok()) << c.text;
    EXPECT_EQ(st.error().text(), c.error) << c.text;
    EXPECT_EQ(mp, before) << c.text;
  }
}

TEST_F(GoldDeals, TransferToTheSameKeyRecordsNothing) {
  s.number(bKey("GOLD", kAeip), 50);
  PendingWrites mp;
  ASSERT_TRUE(execute(s, mp, kAeip, "transfer 'GOLD' 50 '" + kA + "'").ok());
  EXPECT_EQ(mp, PendingWrites{});
  // The balance check still comes first.
  EXPECT_EQ(execute(s, mp, kAeip, "transfer 'GOLD' 51 '" + kA + "'").error().text(),
            "insufficient balance");
}

TEST_F(GoldDeals, BalancesNeverWrap) {
  // Stores changed by hand: balances at the 64-bit edge.
  s.number(tKey("GOLD", kA), UINT64_MAX);
  s.number(bKey("GOLD", kA), UINT64_MAX);
  s.number(bKey("GOLD", kBeip), UINT64_MAX);
  s.number(fKey("GOLD", kA), 0);
  PendingWrites mp;
  EXPECT_EQ(execute(s, mp, kA, "mint 'GOLD' 1").error().text(), "overflow");
  EXPECT_EQ(execute(s, mp, kA, "transfer 'GOLD' 1 '" + kB + "'").error().text(), "overflow");
  EXPECT_TRUE(execute(s, mp, kA, "transfer 'GOLD' 0 '" + kB + "'").ok());
}

// Keys are plain concatenations, so GOLD's balance for "X0x5aAe..." is
// GOLDX's balance for "0x5aAe...": scripts alone, each committed before the
// next, bring a balance to the 64-bit edge under another token's mint and
// transfer.
TEST(TokenDeals, TwoTokensSharingABalanceRecordNeverWrap) {
  const std::string shared = "X" + kAeip;
  ASSERT_EQ(bKey("GOLD", shared), bKey("GOLDX", kAeip));
  Stores s;
  auto run = [&](const std::string& executor, const std::string& text) {
    return runScript(text, executor, s.db, s.sdb);
  };
  ASSERT_TRUE(run(shared, "new 'GOLD' " + kMax + " 0").ok());
  ASSERT_TRUE(run(kBeip, "new 'GOLDX' " + kMax + " 0").ok());
  ASSERT_TRUE(run(kBeip, "mint 'GOLDX' " + kMax).ok());
  // GOLDX sent to A lands on GOLD's balance for the other executor.
  ASSERT_TRUE(run(kBeip, "transfer 'GOLDX' 18446744073709551614 '" + kA + "'").ok());
  ASSERT_TRUE(run(shared, "mint 'GOLD' 1").ok());
  ASSERT_EQ(s.number(bKey("GOLD", shared)), UINT64_MAX);
  // GOLD has minted 1 of its limit: only the shared balance stands in the way.
  EXPECT_EQ(run(shared, "mint 'GOLD' 1").error().text(), "overflow");
  EXPECT_EQ(run(kBeip, "transfer 'GOLDX' 1 '" + kA + "'").error().text(), "overflow");
  EXPECT_EQ(s.number(bKey("GOLDX", kBeip)), 1u);
}

TEST(TokenDeals, NewRecordsAndSeesPendingCreators) {
  Stores s;
  PendingWrites mp;
  ASSERT_TRUE(execute(s, mp, "A", "new 'GOLD' 1000 8").ok());
  EXPECT_EQ(mp.creators, (std::map<std::string, std::string>{{"GOLD", "A"}}));
  EXPECT_EQ(mp.numbers,
            numbers({{"b/GOLDA", 0}, {"t/GOLDA", 1000}, {"p/GOLD", 8}, {"F/GOLDA", 0}}));
  EXPECT_EQ(mp.numbers.at("t/GOLDA"), std::string("\xe8\x03\0\0\0\0\0\0", 8));

  const PendingWrites afterNew = mp;
  EXPECT_EQ(execute(s, mp, "B", "new 'GOLD' 1 1").error().text(), "token exist");
  // "mint" looks for committed creators only.
  EXPECT_EQ(execute(s, mp, "A", "mint 'GOLD' 1").error().text(), "NotExist");
  EXPECT_EQ(mp, afterNew);
  // "transfer" sees the pending creator record.
  ASSERT_TRUE(execute(s, mp, "A", "transfer 'GOLD' 0 '" + kB + "'").ok());
  EXPECT_EQ(mp.numbers.at("b/GOLD" + kBeip), encodeNumber(0));
}

TEST(TokenDeals, ATokenIdThatSpellsANumericKey) {
  // Token "b/GOLDA" and the balance record of GOLD for A share a text.
  Stores s;
  PendingWrites mp;
  ASSERT_TRUE(execute(s, mp, kA, "new 'GOLD' 10 0").ok());
  ASSERT_TRUE(execute(s, mp, "X", "new 'b/GOLD" + kA + "' 10 0").ok());
  EXPECT_EQ(mp.creators.at("b/GOLD" + kA), "X");
  EXPECT_EQ(readNumber(mp, s.sdb, bKey("GOLD", kA)), 0u);
}

TEST(TokenDeals, ScriptsNotMadeByTheParser) {
  Stores s;
  s.creator("", kA);
  PendingWrites mp;
  // Fewer arguments than the operation takes.
  for (const char* name : {"new", "mint", "transfer", "freeze", "unfreeze"}) {
    const Script sc{name, {{TOKENID, std::string("GOLD")}}};
    const Status st = executeScript(s.db, s.sdb, kA, mp, sc);
    ASSERT_FALSE(st.ok()) << name;
    EXPECT_EQ(st.error().text(), "script has too few arguments") << name;
  }
  // Arguments of the other kind read as the empty text or 0.
  const Script sc{"mint", {{TOKENID, std::uint64_t{5}}, {AMOUNT, std::string("9")}}};
  s.number(tKey("", kA), 3);
  ASSERT_TRUE(executeScript(s.db, s.sdb, kA, mp, sc).ok());
  EXPECT_EQ(mp.numbers, numbers({{"c/" + kA, 0}, {"b/" + kA, 0}}));
  // A name without a deal function.
  const Status st = executeScript(s.db, s.sdb, kA, mp, Script{"burn", {}});
  EXPECT_EQ(st.error().text(), "no deal function for operation: burn");
}

TEST(TokenDeals, Registry) {
  const auto& registry = dealRegistry();
  EXPECT_EQ(registry.size(), 5u);
  EXPECT_EQ(registry.at("new"), &deal0);
  EXPECT_EQ(registry.at("mint"), &deal1);
  EXPECT_EQ(registry.at("transfer"), &deal2);
  EXPECT_EQ(registry.at("freeze"), &deal3);
  EXPECT_EQ(registry.at("unfreeze"), &deal4);
}

}  // namespace
}  // namespace qel::script

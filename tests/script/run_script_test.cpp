/*
 * Runs scripts against in-memory stores and checks what they leave behind. Applying pending writes
 * sends creators to the key-value store and numbers to the state database, as balances of record
 * accounts. The life cycle test then takes one token through its operations, each step starting
 * from the balances the previous one committed, so its steps cannot be reordered without new
 * numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/apply.hpp"
#include "script/records.hpp"
#include "script/run_script.hpp"
#include "token_fixture.hpp"

namespace qel::script {
namespace {

using namespace qel::script::testing;

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(ApplyPending, CreatorsToTheStoreNumbersToRecordAccounts) {
  Stores s;
  s.number("b/GOLDA", 99);  // overwritten
  PendingWrites mp;
  mp.creators["GOLD"] = "A";
  // A zero is a real write: it replaces the 99, and the account still counts in the size of 2
  // below.
  mp.numbers["b/GOLDA"] = encodeNumber(0);
  mp.numbers["t/GOLDA"] = encodeNumber(UINT64_MAX);
  ASSERT_TRUE(applyPending(mp, s.db, s.sdb).ok());

  EXPECT_EQ(s.db.Get(asBytes("GOLD")).value(), bytesOf("A"));
  EXPECT_EQ(s.db.size(), 1u);
  EXPECT_EQ(s.sdb.size(), 2u);
  EXPECT_EQ(s.sdb.balance(recordAccount("b/GOLDA")), 0);
  EXPECT_EQ(s.sdb.balance(recordAccount("t/GOLDA")), Balance(UINT64_MAX));
  // The numeric record is not also a store key, nor the creator an account.
  EXPECT_EQ(s.db.Get(asBytes("b/GOLDA")).error().text(), "NotExist");
  EXPECT_EQ(s.sdb.balance(recordAccount("GOLD")), 0);
}

TEST(ApplyPending, MalformedNumberChangesNothing) {
  Stores s;
  PendingWrites mp;
  mp.creators["GOLD"] = "A";
  mp.numbers["b/GOLDA"] = encodeNumber(1);
  // The creator and the other number are well formed, so the empty stores below show that one bad
  // record holds back the whole set.
  mp.numbers["t/GOLDA"] = "short";
  const Status st = applyPending(mp, s.db, s.sdb);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "pending record is not 8 bytes: t/GOLDA");
  EXPECT_EQ(s.db.size(), 0u);
  EXPECT_EQ(s.sdb.size(), 0u);
}

// One token from creation on, each script committed before the next runs;
// numbers are read back from the record accounts.
TEST(RunScript, TokenLifeCycle) {
  Stores s;
  auto run = [&](const std::string& executor, const std::string& text) {
    return runScript(text, executor, s.db, s.sdb);
  };
  auto balance = [&](const std::string& addr) { return s.number(bKey("GOLD", addr)); };

  // The creator's text goes to the store, 1000 to the t/ record and 8 to the p/ record. No balance
  // is credited until a mint.
  ASSERT_TRUE(run(kA, "new 'GOLD' 1000 8").ok());
  EXPECT_EQ(s.db.Get(asBytes("GOLD")).value(), bytesOf(kA));
  EXPECT_EQ(s.number(tKey("GOLD", kA)), 1000u);
  EXPECT_EQ(s.number(pKey("GOLD")), 8u);
  EXPECT_EQ(run(kB, "new 'GOLD' 5 5").error().text(), "token exist");

  ASSERT_TRUE(run(kA, "mint 'GOLD' 600").ok());
  EXPECT_EQ(balance(kA), 600u);
  EXPECT_EQ(s.number(cKey("GOLD", kA)), 600u);
  // 600 of 1000 are already minted, and 600 + 401 = 1001 is one too many.
  EXPECT_EQ(run(kA, "mint 'GOLD' 401").error().text(), "overflow");

  // The recipient is given in its Qel0 form but credited under its checksummed form, which is why
  // kBeip is the name that holds, freezes and spends the 250 from here on.
  ASSERT_TRUE(run(kA, "transfer 'GOLD' 250 '" + kB + "'").ok());
  EXPECT_EQ(balance(kA), 350u);
  EXPECT_EQ(balance(kBeip), 250u);

  ASSERT_TRUE(run(kA, "freeze 'GOLD' '" + kBeip + "' 200").ok());
  EXPECT_EQ(s.number(fKey("GOLD", kBeip)), 200u);

  // Full copies, so that the three refused scripts can be shown to change neither store.
  const MemoryStoreTransaction dbBefore = s.db;
  const MemoryStateDb sdbBefore = s.sdb;
  // Of 250, 200 are frozen, which leaves 50 to spend: 51 is refused here, and exactly 50 passes
  // below.
  EXPECT_EQ(run(kBeip, "transfer 'GOLD' 51 '" + kA + "'").error().text(), "insufficient balance");
  EXPECT_EQ(run(kBeip, "unfreeze 'GOLD' '" + kBeip + "' 200").error().text(), "permission denied");
  // The parser alone accepts this text, as "(" ends the arguments; runScript also demands that
  // nothing is left over.
  EXPECT_EQ(run(kA, "mint 'GOLD' 1 (").error().text(), "unexpected text after the call");
  EXPECT_TRUE(s.db == dbBefore);
  EXPECT_TRUE(s.sdb == sdbBefore);

  ASSERT_TRUE(run(kBeip, "transfer 'GOLD' 50 '" + kA + "'").ok());
  ASSERT_TRUE(run(kA, "unfreeze 'GOLD' '" + kBeip + "' 200").ok());
  EXPECT_EQ(s.number(fKey("GOLD", kBeip)), 0u);

  // The holder has 250 - 50 = 200, all free again after the unfreeze, so the 51 refused before now
  // passes and leaves 149.
  ASSERT_TRUE(run(kBeip, "transfer 'GOLD' 51 '" + kA + "'").ok());
  EXPECT_EQ(balance(kBeip), 149u);
  // Transfers credit the recipient's checksummed text, not the creator's own.
  EXPECT_EQ(balance(kAeip), 101u);
  EXPECT_EQ(balance(kA), 350u);
}

}  // namespace
}  // namespace qel::script

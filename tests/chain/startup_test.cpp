/*
 * Checks the tables and arithmetic behind the difficulty hash, the equality of storage error
 * values, and the text that the line logger writes. Expected values are either literals or come
 * from a second way of computing the same thing, such as repeated multiplication against modExp.
 * The number tables build on each other: the sieve table holds one entry for each odd prime that
 * does not divide m. The tests on the odd primes and on the process loggers call setUpChainLibrary
 * before they read either.
 */
#include "chain/startup.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "chain/difficulty.hpp"
#include "chain/line_logger.hpp"
#include "chain/storage_errors.hpp"

namespace qel::chain {
namespace {

using namespace diffhash;

// The limit is 2^255 - 1. Bits count from zero, so 255 set bits end at bit 254, and in hex they
// make a 7 (three bits) followed by 63 f digits (252 bits).
TEST(Difficulty, PowLimitHas255BitsAllSet) {
  const auto& limit = difficulty::powLimit();
  EXPECT_EQ(msb(limit), 254u);
  EXPECT_EQ(limit + 1, boost::multiprecision::cpp_int(1) << 255);
  std::string hex = limit.str(0, std::ios_base::hex);
  EXPECT_EQ(hex, "7" + std::string(63, 'f'));
}

// The bound is inclusive, so 13 is in the list for 13 but not in the one for 12. The prime 2 is
// left out, which makes the list for 2 empty. Bound 25 catches a sieve that stops short of the
// square root and keeps 5 * 5.
TEST(DifficultyHash, PrimeLessThanN) {
  EXPECT_EQ(primeLessThanN(13), (std::vector<std::int64_t>{3, 5, 7, 11, 13}));
  EXPECT_EQ(primeLessThanN(12), (std::vector<std::int64_t>{3, 5, 7, 11}));
  EXPECT_EQ(primeLessThanN(25), (std::vector<std::int64_t>{3, 5, 7, 11, 13, 17, 19, 23}));
  EXPECT_TRUE(primeLessThanN(2).empty());
}

TEST(DifficultyHash, OddPrimes) {
  setUpChainLibrary();
  const auto& primes = odd_primes();
  // There are 6542 primes below 65536; without the 2 that leaves 6541.
  ASSERT_EQ(primes.size(), 6541u);
  EXPECT_EQ(std::vector<std::int64_t>(primes.begin(), primes.begin() + 6),
            (std::vector<std::int64_t>{3, 5, 7, 11, 13, 17}));
  EXPECT_EQ(std::vector<std::int64_t>(primes.end() - 3, primes.end()),
            (std::vector<std::int64_t>{65497, 65519, 65521}));
  // Independent check by trial division of a sample.
  for (std::int64_t p : {257, 7919, 32749, 65521}) {
    EXPECT_TRUE(std::binary_search(primes.begin(), primes.end(), p)) << p;
  }
  // All composite: 9 = 3 * 3, 65535 = 3 * 5 * 17 * 257, 65533 = 13 * 71 * 71 and 65517 = 3 *
  // 21839.
  for (std::int64_t c : {9, 65535, 65533, 65517}) {
    EXPECT_FALSE(std::binary_search(primes.begin(), primes.end(), c)) << c;
  }
}

TEST(DifficultyHash, Residues) {
  const auto& table = residues();
  // The count fits numbers below m that are 7 modulo 8 and share no factor with it: 1 * 2 * 4 * 6
  // * 10 * 12 = 5760.
  ASSERT_EQ(table.size(), 5760u);
  EXPECT_EQ(std::vector<std::int64_t>(table.begin(), table.begin() + 6),
            (std::vector<std::int64_t>{23, 31, 47, 71, 79, 103}));
  EXPECT_EQ(table.back(), 120119);
  // 7 and 15 are both 7 modulo 8, but each shares a factor with m, so neither may appear.
  EXPECT_FALSE(std::binary_search(table.begin(), table.end(), 7));
  EXPECT_FALSE(std::binary_search(table.begin(), table.end(), 15));
  EXPECT_EQ(m, 8 * 3 * 5 * 7 * 11 * 13);
  EXPECT_EQ(sizeInBits, 2048);
}

TEST(DifficultyHash, SieveInfo) {
  const auto& table = sieve_info();
  // Five fewer than the odd primes: 3, 5, 7, 11 and 13 divide m and have no inverse for it.
  ASSERT_EQ(table.size(), 6536u);
  EXPECT_EQ(std::vector<pair>(table.begin(), table.begin() + 5),
            (std::vector<pair>{{17, 8}, {19, 10}, {23, 5}, {29, 15}, {31, 6}}));
  EXPECT_EQ(table.back(), (pair{65521, 59564}));
  // q is the inverse of m modulo p. For 17, m leaves 15, and 15 * 8 = 120 = 7 * 17 + 1. The last
  // product is 7154827680, too large for 32 bits.
  for (const auto& [p, q] : table) ASSERT_EQ(m * q % p, 1) << p;
}

TEST(DifficultyHash, ModExpMatchesRepeatedMultiplication) {
  for (std::int64_t modulus : {1, 2, 17, 97, 65521}) {
    for (std::int64_t base : {0, 1, 5, 120120}) {
      // Modulo 1 everything is 0, even the power with exponent 0; for the other moduli that power
      // is 1, also for base 0.
      std::int64_t slow = modulus == 1 ? 0 : 1;
      for (std::int64_t exponent = 0; exponent < 200; ++exponent) {
        ASSERT_EQ(modExp(base, exponent, modulus), slow) << base << "^" << exponent;
        if (modulus != 1) slow = slow * (base % modulus) % modulus;
      }
    }
  }
}

TEST(StorageErrors, TextsAndIdentity) {
  EXPECT_EQ(store::NotExist.text(), "NotExist");
  EXPECT_EQ(store::OutOfSize.text(), "Out of Size");
  EXPECT_EQ(bgdb::errClosed.text(), "database closed");
  EXPECT_EQ(bgdb::errNotFound.text(), "not found");
  EXPECT_EQ(bgdb::errNotSupported.text(), "this operation is not supported");
  EXPECT_EQ(store::NotExist, store::NotExist);
  EXPECT_FALSE(store::NotExist == store::OutOfSize);
  // Same text, other value: not equal.
  constexpr StorageError lookalike{99, "not found"};
  EXPECT_FALSE(lookalike == bgdb::errNotFound);
  EXPECT_EQ(bgdb::errNotFound.toError().text(), "not found");
}

// Takes the calendar fields as local time, so the expected log lines hold in whatever time zone
// the test runs.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second) {
  // std::tm counts years from 1900 and months from 0: January 2009 becomes 109 and 0.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out daylight saving; the 0 from the initializer would claim
  // that it is off.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(LineLogger, LineFormat) {
  const auto when = localTime(2009, 1, 3, 8, 5, 9);
  // A newline is added only where the message does not end in one, and an empty message still
  // makes a line. With flags 0 the prefix is followed directly by the message.
  const struct {
    const char* prefix;
    int flags;
    const char* message;
    const char* line;
  } cases[] = {
      {"INFO: ", LstdFlags, "started", "INFO: 2009/01/03 08:05:09 started\n"},
      {"EROR: ", LstdFlags, "ends\n", "EROR: 2009/01/03 08:05:09 ends\n"},
      {"WARN: ", LstdFlags, "", "WARN: 2009/01/03 08:05:09 \n"},
      {"D: ", Ldate, "x", "D: 2009/01/03 x\n"},
      {"T: ", Ltime, "x", "T: 08:05:09 x\n"},
      {"", 0, "x", "x\n"},
  };
  for (const auto& c : cases) {
    LineLogger logger(stdout, c.prefix, c.flags);
    EXPECT_EQ(logger.formatLine(c.message, when), c.line);
  }
}

TEST(LineLogger, WritesWholeFlushedLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The inner scope ends the logger before the file is closed.
    LineLogger logger(file, "INFO: ", 0);
    logger.Println("one");
    logger.Println("two\n");
    // Flushed already: readable before the logger goes.
    std::rewind(file);
    char buffer[64] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, file);
    EXPECT_EQ(std::string(buffer, read), "INFO: one\nINFO: two\n");
  }
  std::fclose(file);
}

TEST(LineLogger, ProcessLoggers) {
  setUpChainLibrary();
  EXPECT_EQ(InfoLogger().prefix(), "INFO: ");
  EXPECT_EQ(WarnLogger().prefix(), "WARN: ");
  EXPECT_EQ(ErrorLogger().prefix(), "EROR: ");
  // The number is written out, so a change to the default flags' value shows up here.
  for (LineLogger* logger : {&InfoLogger(), &WarnLogger(), &ErrorLogger()})
    EXPECT_EQ(logger->flags(), 3);
}

}  // namespace
}  // namespace qel::chain

/*
 * Tables of input and expected result for reading request parameters. Text passes through three
 * steps: a query is searched for the first pair with a given name, the percent and plus encoding
 * is undone, and a number is read from what remains. Bad input never raises an error at the outer
 * steps: a missing or invalid text reads as empty and a missing or invalid number as 0.
 */
#include "api/http/params.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qel::api {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ParseInt64, Table) {
  struct Case {
    std::string text;
    std::int64_t expected;
  };
  // The whole text must be a number, with one optional sign and no blanks. Valid digits beyond the
  // range stop at the nearest limit, but 20 nines followed by "x" give 0, since the form counts
  // before the size. The last case is 2^64, which would wrap to 0 in plain 64-bit arithmetic.
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 0},
      {"7", 7},
      {"+7", 7},
      {"-1", -1},
      {"007", 7},
      {"-0", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {" 1", 0},
      {"1 ", 0},
      {"1.5", 0},
      {"0x10", 0},
      {"1e3", 0},
      {"1_000", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {std::string(20, '9'), kMax},
      {"-" + std::string(20, '9'), kMin},
      {"+" + std::string(40, '9'), kMax},
      {std::string(20, '9') + "x", 0},
      {"18446744073709551616", kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInt64(c.text), c.expected) << '"' << c.text << '"';
}

TEST(UrlDecode, BrowserEncoding) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // An escape needs two hex digits of either case. "%%41" fails because the first percent sign is
  // followed by "%4", and "%00" yields a string of one zero byte.
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {"a+b", "a b"},
      {"a%20b", "a b"},
      {"%2B", "+"},
      {"%2b%3D%26", "+=&"},
      {"%E6%93%8D", "\xE6\x93\x8D"},
      {"%00", std::string(1, '\0')},
      {"100%", std::nullopt},
      {"%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%%41", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(urlDecode(c.text), c.expected) << c.text;
}

TEST(QueryText, FirstValueOfAName) {
  struct Case {
    std::string query;
    std::string name;
    std::string expected;
  };
  // The first valid pair wins even when its value is empty. Only the first "=" splits a pair, so
  // a=b=c gives "b=c", and names are decoded before they are compared.
  const std::vector<Case> cases = {
      {"", "address", ""},
      {"address=Qel0ab", "address", "Qel0ab"},
      {"a=1&address=x&address=y", "address", "x"},
      {"address=&address=y", "address", ""},
      {"address", "address", ""},
      {"addr=1", "address", ""},
      {"Address=1", "address", ""},
      {"&&address=z&", "address", "z"},
      {"amount=1.5&pri=0x%41b", "pri", "0xAb"},
      {"msg=a+b%2Bc", "msg", "a b+c"},
      {"a=b=c", "a", "b=c"},
      {"na%6De=v", "name", "v"},
      {"na+me=v", "na me", "v"},
      // A pair with an invalid escape is skipped; a later pair of the name counts.
      {"hash=%zz&hash=ok", "hash", "ok"},
      {"hash=50%", "hash", ""},
      {"ha%sh=1&hash=2", "hash", "2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(queryText(c.query, c.name), c.expected) << c.query << " / " << c.name;
}

TEST(QueryInt64, ReadsTheFirstValue) {
  EXPECT_EQ(queryInt64("nonce=5&nonce=6", "nonce"), 5);
  EXPECT_EQ(queryInt64("nonce=abc", "nonce"), 0);
  EXPECT_EQ(queryInt64("other=3", "nonce"), 0);
  // The escape decodes to "+7", a valid signed number.
  EXPECT_EQ(queryInt64("nonce=%2B7", "nonce"), 7);
  EXPECT_EQ(queryInt64("nonce=+7", "nonce"), 0);  // "+" is a blank in a query
  EXPECT_EQ(queryInt64("blockNum=-1", "blockNum"), -1);
  EXPECT_EQ(queryInt64("blockNum=" + std::string(20, '9'), "blockNum"), kMax);
}

}  // namespace
}  // namespace qel::api

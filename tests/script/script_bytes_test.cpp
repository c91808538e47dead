/*
 * Checks the byte form of scripts in both directions. Show writes a script as its name, an
 * argument count and the typed arguments, and Read takes that form back and returns the bytes that
 * follow it. The refusal tests feed Read cut or inconsistent bytes and look at the error text, and
 * at the target, which must keep its old value.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/parse_script.hpp"
#include "script/script.hpp"

namespace qel::script {
namespace {

TEST(ScriptBytes, ExactBytes) {
  const Script sc{"mint",
                  {{TOKENID, std::string("AB")}, {AMOUNT, std::uint64_t{0x0102030405060708}}}};
  // Integers are little-endian: four bytes for lengths, counts and types, eight for an amount.
  // Texts carry a length in front; an amount has none, as its size is fixed.
  const Bytes want = {
      4,    0,    0,    0,    'm',  'i',  'n',  't',             // name
      2,    0,    0,    0,                                       // argument count
      3,    0,    0,    0,    2,    0,    0,    0,    'A', 'B',  // TOKENID "AB"
      1,    0,    0,    0,                                       // AMOUNT
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
  };
  EXPECT_EQ(sc.Show(), want);
  EXPECT_EQ(ScriptArgument({ADDRESS, std::string()}).Show(), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
  // An argument holding the other kind is written as its type reads it.
  EXPECT_EQ(ScriptArgument({AMOUNT, std::string("x")}).Show(),
            (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Script{}.Show(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ScriptBytes, RoundTrips) {
  // The texts cover an empty id, the largest 64-bit number, bytes outside ASCII, double quotes and
  // a hexadecimal amount.
  for (const char* text :
       {"new 'GOLD' 1000 8", "mint '' 18446744073709551615", "transfer 'G\xc3\xa9' 0 \"Qel0abc\"",
        "freeze 'G' 'A' 7", "unfreeze 'G' 'A' 0x7fffffffffffffff"}) {
    auto sc = parseScript(text);
    ASSERT_TRUE(sc.ok()) << text;
    Bytes bytes = sc->Show();
    bytes.push_back(0xEE);  // what follows is given back
    Script back;
    auto rest = back.Read(bytes);
    ASSERT_TRUE(rest.ok()) << text << ": " << rest.error().text();
    EXPECT_EQ(back, *sc) << text;
    ASSERT_EQ(rest->size(), 1u);
    EXPECT_EQ((*rest)[0], 0xEE);
  }
}

TEST(ScriptBytes, ShortInputIsRefusedAndChangesNothing) {
  const Script sc{
      "transfer",
      {{TOKENID, std::string("GOLD")}, {AMOUNT, std::uint64_t{9}}, {ADDRESS, std::string("Qel0")}}};
  const Bytes bytes = sc.Show();
  const Script before{"keep", {{AMOUNT, std::uint64_t{1}}}};
  // Tries every proper prefix, from no bytes to one short of complete, so the cut falls inside
  // each field in turn: name, count, types, lengths, texts and the amount.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // A new copy per length, so that one failed read cannot hide a change made by another.
    Script target = before;
    auto rest = target.Read(ByteView(bytes).first(n));
    ASSERT_FALSE(rest.ok()) << n;
    EXPECT_EQ(rest.error().text(), "script bytes too short") << n;
    EXPECT_EQ(target, before) << n;
  }
}

TEST(ScriptBytes, RefusesBadFields) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  // In the first row eight bytes follow type 5, enough for an amount or an empty text, so the type
  // itself is what is refused. The second row ends right after its type, 0x80000000, which must
  // therefore be refused before any value is read. The size rows declare 4294967295 units with at
  // most one byte behind them.
  const Case cases[] = {
      {"unknown type",
       {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "unknown script argument type"},
      {"type 2^31", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80}, "unknown script argument type"},
      // Declared sizes far beyond the bytes that are there.
      {"huge name", {0xff, 0xff, 0xff, 0xff, 'a'}, "script bytes too short"},
      {"huge count", {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, "script bytes too short"},
      {"huge text",
       {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff},
       "script bytes too short"},
  };
  for (const Case& c : cases) {
    Script sc;
    auto rest = sc.Read(c.bytes);
    ASSERT_FALSE(rest.ok()) << c.what;
    EXPECT_EQ(rest.error().text(), c.error) << c.what;
  }
}

TEST(ScriptArgumentValues, ReadAsEitherKind) {
  const ScriptArgument n{AMOUNT, std::uint64_t{5}};
  const ScriptArgument t{TOKENID, std::string("G")};
  EXPECT_EQ(n.number(), 5u);
  // Reading an argument as the other kind gives an empty text or zero and does not throw.
  EXPECT_EQ(n.text(), "");
  EXPECT_EQ(t.number(), 0u);
  EXPECT_EQ(t.text(), "G");
  EXPECT_EQ(std::get<std::string>(t.Value()), "G");
}

}  // namespace
}  // namespace qel::script

/*
 * Checks the configuration from its text up to the file search. Config::parse turns text and an
 * environment lookup into sections and keys, value() reads one named section, and string(),
 * integer() and boolean() read through the run mode. The LoadConfigTest cases put real files in
 * temporary directories and check which one loadConfig picks. Environment lookups are faked except
 * in the last test, so the machine's own variables do not decide the other results.
 */
#include "api/settings/config.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "log/temp_dir.hpp"

namespace qel::api {
namespace {

using testing::TempDir;

EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
  // The map is moved into the lambda, so the lookup owns its variables and stays valid after
  // fakeEnv returns. A name that is not in the map gives an empty string, the same as a variable
  // set to nothing.
  return [vars = std::move(vars)](std::string_view name) {
    const auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

// For texts that must parse: a failure is recorded and an empty Config returned, so the test goes
// on without reading a value from an error. Tests that expect a parse error call Config::parse
// themselves.
Config parsed(std::string_view text, const EnvLookup& env = fakeEnv({})) {
  auto config = Config::parse(text, "app.conf", env);
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().text());
  return config.ok() ? std::move(config).value() : Config();
}

// Lines before the first header belong to the section named "default". The same key appears there
// and in three sections, with a different value each time, so a lookup in the wrong section shows
// in the result.
constexpr std::string_view kFile = R"(# the wallet API service
; another comment
appname = wallet
HTTPPORT = 8081
  spaced key   =   spaced value
quoted = "  with blanks  "
half = "only left
empty =
equals = a=b=c
home = ${QEL_TEST_HOME}
withFallback = ${QEL_TEST_MISSING||fallback text}
setOverFallback = ${QEL_TEST_HOME||unused}
notWhole = x${QEL_TEST_HOME}
hostHttp_mit_qel = 10.0.0.1:50051

[Prod]
HOSTHTTP_MIT_QEL = 10.0.0.2:50051
[ dev ]
hostHttp_mit_qel = 10.0.0.3:50051
onlyInDev = yes
[empty]
hostHttp_mit_qel =
)";

struct LookupCase {
  const char* section;
  const char* key;
  const char* expected;
};

TEST(Config, ValuesBySectionAndKeyInAnyLetterCase) {
  // Only QEL_TEST_HOME is set. QEL_TEST_MISSING therefore gives the text after ||, while
  // setOverFallback takes /home/q and ignores its fallback.
  const Config config = parsed(kFile, fakeEnv({{"QEL_TEST_HOME", "/home/q"}}));
  // value() looks in the named section alone: appname exists outside the sections, yet asking for
  // it in dev gives an empty string. A ${...} reference is replaced only when it is the whole
  // value, so notWhole keeps its text, and a quote without its partner stays part of the value.
  const LookupCase cases[] = {
      {"default", "appname", "wallet"},
      {"DEFAULT", "AppName", "wallet"},
      {"default", "httpport", "8081"},
      {"default", "spaced key", "spaced value"},
      {"default", "quoted", "  with blanks  "},
      {"default", "half", "\"only left"},
      {"default", "empty", ""},
      {"default", "equals", "a=b=c"},
      {"default", "home", "/home/q"},
      {"default", "withFallback", "fallback text"},
      {"default", "setOverFallback", "/home/q"},
      {"default", "notWhole", "x${QEL_TEST_HOME}"},
      {"prod", "hostHttp_mit_qel", "10.0.0.2:50051"},
      {"PROD", "hosthttp_mit_qel", "10.0.0.2:50051"},
      {"dev", "hostHttp_mit_qel", "10.0.0.3:50051"},
      {"dev", "appname", ""},
      {"nosuch", "appname", ""},
      {"default", "nosuch", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config.value(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

struct ModeCase {
  const char* runMode;
  const char* key;
  const char* expected;
};

TEST(Config, SettingsLookInTheRunModeSectionFirstThenOutsideAnySection) {
  Config config = parsed(kFile);
  const ModeCase cases[] = {
      {"prod", "hostHttp_mit_qel", "10.0.0.2:50051"},
      {"dev", "hostHttp_mit_qel", "10.0.0.3:50051"},
      {"dev", "ONLYINDEV", "yes"},
      {"prod", "onlyInDev", ""},
      {"test", "hostHttp_mit_qel", "10.0.0.1:50051"},   // no such section
      {"empty", "hostHttp_mit_qel", "10.0.0.1:50051"},  // empty in the section
      {"dev", "appname", "wallet"},
  };
  for (const auto& c : cases) {
    // The run mode can change after parsing and affects the lookups that follow, so one parsed
    // Config serves all the cases.
    config.setRunMode(c.runMode);
    EXPECT_EQ(config.string(c.key), c.expected) << c.runMode << "/" << c.key;
  }
}

TEST(Config, KeyOnlyInProdIsFoundInTheDefaultRunModeAndOnlyInDevWithDev) {
  Config config = parsed("[prod]\nA = in prod\n[dev]\nB = in dev\n");
  EXPECT_EQ(config.runMode(), "prod");
  EXPECT_EQ(config.string("a"), "in prod");
  EXPECT_EQ(config.string("b"), "");
  config.setRunMode("dev");
  EXPECT_EQ(config.string("a"), "");
  EXPECT_EQ(config.string("b"), "in dev");
}

// The mode selects the section, so it is not itself looked up in one: RunMode inside [prod] has no
// effect. An empty or absent value gives prod.
TEST(Config, RunModeComesFromOutsideAnySection) {
  EXPECT_EQ(parsed("RunMode = dev\n").runMode(), "dev");
  EXPECT_EQ(parsed("runmode=\n").runMode(), "prod");
  EXPECT_EQ(parsed("[prod]\nRunMode = dev\n").runMode(), "prod");
  EXPECT_EQ(parsed("").runMode(), "prod");
  EXPECT_EQ(parsed("RunMode = ${QEL_TEST_MODE||test}\n").runMode(), "test");
}

TEST(Config, LineEndingsAndByteOrderMark) {
  // The literal is split after the byte order mark because a hex escape takes in every hex digit
  // that follows: joined, the "a" of the key would become part of \xBF.
  const Config config = parsed(
      "\xEF\xBB\xBF"
      "a = 1\r\n[s]\r\nb = 2\r\n\r\n");
  EXPECT_EQ(config.value("default", "a"), "1");
  EXPECT_EQ(config.value("s", "b"), "2");
}

TEST(Config, UnparsableLinesAreErrorsWithTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"a = 1\njust words\n", "app.conf: line 2: expected [section], key = value or a comment"},
      {"[]\n", "app.conf: line 1: expected [section], key = value or a comment"},
      {"# ok\n\n = value\n", "app.conf: line 3: expected [section], key = value or a comment"},
      {"[unclosed\n", "app.conf: line 1: expected [section], key = value or a comment"},
  };
  for (const auto& [text, error] : cases) {
    auto config = Config::parse(text, "app.conf", fakeEnv({}));
    ASSERT_FALSE(config.ok()) << text;
    EXPECT_EQ(config.error().text(), error);
  }
}

TEST(Config, IntegersAndTruthValues) {
  // "big" has twenty digits and does not fit in 64 bits; it must be refused, not cut to the
  // nearest limit. "plus" shows that one leading sign is accepted, "plusminus" that a second is
  // not.
  Config config = parsed(
      "port = 9090\nplus = +7\nneg = -3\nbad = 80x\nbig = 99999999999999999999\nplusminus = +-1\n"
      "yes = YES\nno = off\nmaybe = perhaps\n");
  EXPECT_EQ(*config.integer("port", 1), 9090);
  EXPECT_EQ(*config.integer("plus", 1), 7);
  EXPECT_EQ(*config.integer("neg", 1), -3);
  // The fallback is for an absent key only. A value that is present but malformed is an error, as
  // "bad" shows.
  EXPECT_EQ(*config.integer("absent", 42), 42);
  EXPECT_EQ(config.integer("bad", 1).error().text(),
            "configuration key bad: \"80x\" is not an integer");
  EXPECT_FALSE(config.integer("big", 1).ok());
  EXPECT_FALSE(config.integer("plusminus", 1).ok());
  EXPECT_TRUE(*config.boolean("yes", false));
  EXPECT_FALSE(*config.boolean("no", true));
  EXPECT_TRUE(*config.boolean("absent", true));
  EXPECT_EQ(config.boolean("maybe", true).error().text(),
            "configuration key maybe: \"perhaps\" is not a truth value");
}

TEST(Config, ServiceSettingsAndTheirDefaults) {
  auto defaults = readServiceConfig(Config());
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->qelRpc, "");
  EXPECT_EQ(defaults->httpAddr, "");
  EXPECT_EQ(defaults->httpPort, 8080);
  EXPECT_EQ(defaults->runMode, "prod");

  auto set = readServiceConfig(
      parsed("HTTPAddr = 127.0.0.1\nhttpport = 9000\n[prod]\nhostHttp_mit_qel = node:50051\n"));
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set->qelRpc, "node:50051");
  EXPECT_EQ(set->httpAddr, "127.0.0.1");
  EXPECT_EQ(set->httpPort, 9000);

  // 65535 is the highest TCP port, so this is the first number too large. It parses as an integer,
  // and the range check has to catch it.
  EXPECT_EQ(readServiceConfig(parsed("HTTPPort = 65536\n")).error().text(),
            "configuration key HTTPPort: \"65536\" is not a TCP port");
  EXPECT_FALSE(readServiceConfig(parsed("HTTPPort = http\n")).ok());
}

// Each test gets a new fixture object and so its own directories. work and exe are the two places
// searched; other lies outside the search, so a file there is found only when a path names it.
class LoadConfigTest : public ::testing::Test {
 protected:
  ConfigPlaces places(std::map<std::string, std::string> env = {}) {
    ConfigPlaces p;
    p.workingDirectory = work.path();
    p.executableDirectory = exe.path();
    p.env = fakeEnv(std::move(env));
    return p;
  }
  // On an error the text "<error>" is returned, which no test expects, so the comparison fails too
  // and the test can go on.
  std::string rpcOf(const ConfigPlaces& p) {
    auto config = loadConfig(p);
    EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().text());
    return config.ok() ? config->string("hostHttp_mit_qel") : "<error>";
  }
  TempDir work;
  TempDir exe;
  TempDir other;
};

TEST_F(LoadConfigTest, WorkingDirectoryFirstThenBesideTheExecutableThenEmpty) {
  // With no file in either place the result is an empty configuration with an empty path, not an
  // error.
  EXPECT_EQ(rpcOf(places()), "");
  EXPECT_TRUE(loadConfig(places())->path().empty());
  exe.write("conf/app.conf", "hostHttp_mit_qel = beside\n");
  EXPECT_EQ(rpcOf(places()), "beside");
  // Both files exist from here on, so this shows the order of the search and not merely that a
  // file is found.
  work.write("conf/app.conf", "hostHttp_mit_qel = working\n");
  EXPECT_EQ(rpcOf(places()), "working");
  EXPECT_EQ(loadConfig(places())->path(), work.path() / "conf" / "app.conf");
}

TEST_F(LoadConfigTest, ExplicitPathThenEnvironmentPathBeforeTheSearch) {
  // This file stays in place throughout, so each higher choice has to win over one that would also
  // work.
  work.write("conf/app.conf", "hostHttp_mit_qel = working\n");
  const auto fromEnv = other.write("env.conf", "hostHttp_mit_qel = from env\n");
  const auto fromFlag = other.write("flag.conf", "hostHttp_mit_qel = from flag\n");
  EXPECT_EQ(rpcOf(places({{"QEL_CONFIG", fromEnv.string()}})), "from env");
  auto p = places({{"QEL_CONFIG", fromEnv.string()}});
  p.explicitPath = fromFlag;
  EXPECT_EQ(rpcOf(p), "from flag");
}

TEST_F(LoadConfigTest, EnvironmentRunModeOverridesTheFile) {
  work.write("conf/app.conf", "RunMode = prod\n[prod]\nk = p\n[dev]\nk = d\n");
  // The file names prod and gives k in both sections, so the value "d" proves that the override
  // also changes which section is read.
  auto config = loadConfig(places({{"QEL_RUNMODE", "dev"}}));
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->runMode(), "dev");
  EXPECT_EQ(config->string("k"), "d");
}

TEST_F(LoadConfigTest, MissingExplicitFileAndUnparsableFileAreErrors) {
  auto p = places();
  // A path given explicitly must exist: the search may come up empty, but a missing named file is
  // an error that carries the system's reason.
  p.explicitPath = other.path() / "absent.conf";
  auto missing = loadConfig(p);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "cannot read configuration file " + p.explicitPath.string() +
                                        ": No such file or directory");

  const auto bad = work.write("conf/app.conf", "[prod]\nnot a setting\n");
  auto unparsable = loadConfig(places());
  ASSERT_FALSE(unparsable.ok());
  EXPECT_EQ(unparsable.error().text(),
            bad.string() + ": line 2: expected [section], key = value or a comment");
}

TEST_F(LoadConfigTest, DirectoryInPlaceOfTheFileIsAnError) {
  // The name exists but cannot be read as a file. That must be reported, not passed over as if
  // nothing were there.
  std::filesystem::create_directories(work.path() / "conf" / "app.conf");
  EXPECT_FALSE(loadConfig(places()).ok());
}

// The one test of the real environment: it sets a variable of its own and removes it again. An
// unset variable reads as an empty string, the convention that fakeEnv follows.
TEST(Config, ProcessEnvironment) {
  ::setenv("QEL_CONFIG_TEST_VAR", "value", 1);
  EXPECT_EQ(processEnvironment("QEL_CONFIG_TEST_VAR"), "value");
  ::unsetenv("QEL_CONFIG_TEST_VAR");
  EXPECT_EQ(processEnvironment("QEL_CONFIG_TEST_VAR"), "");
  EXPECT_FALSE(executableDirectory().empty());
}

}  // namespace
}  // namespace qel::api

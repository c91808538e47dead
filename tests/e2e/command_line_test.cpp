// The command lines of the three programs as scripts use them: help and
// version exit 0, a usage error exits 2 with a pointer to --help, and
// qel-keygen's --json output reads back as the key it describes.

#include <gtest/gtest.h>
#include <simdjson.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace qel::e2e {
namespace {

struct ProgramRun {
  int status;
  std::string output;  // standard output and standard error, one line each
};

ProgramRun run(std::vector<std::string> argv) {
  ChildProcess child(std::move(argv), std::filesystem::temp_directory_path());
  const int status = child.wait();
  return {status, child.output()};
}

std::string nameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

TEST(CommandLine, UsageErrorsExitTwoWithAHintToHelp) {
  const std::vector<std::vector<std::string>> cases = {
      {QEL_WALLET_API_BIN, "--bogus"},
      {QEL_WALLET_API_BIN, "--config"},  // the value is missing
      {QEL_WALLET_API_BIN, "extra"},
      {QEL_DEVNODE_BIN, "--bogus"},
      {QEL_DEVNODE_BIN, "--port", "abc"},
      {QEL_DEVNODE_BIN, "--port", "70000"},
      {QEL_DEVNODE_BIN, "--balance", "184467441"},  // its units do not fit 64 bits
      {QEL_DEVNODE_BIN, "--token", "QDT:18"},
      {QEL_DEVNODE_BIN, "--balance", "1.5.0"},
      {QEL_DEVNODE_BIN, "--fault", "nonsense"},
      {QEL_DEVNODE_BIN, "--fixed-answers", "--state", "chain.state"},
      {QEL_DEVNODE_BIN, "--fixed-answers", "--no-auto-mine"},
      {QEL_KEYGEN_BIN},  // a subcommand is required
      {QEL_KEYGEN_BIN, "bogus"},
      {QEL_KEYGEN_BIN, "new", "--scheme", "rsa"},
      {QEL_KEYGEN_BIN, "convert"},
  };
  for (const auto& argv : cases) {
    const std::string name = nameOf(argv[0]);
    const ProgramRun r = run(argv);
    EXPECT_EQ(r.status, 2) << name << " " << (argv.size() > 1 ? argv[1] : "") << "\n" << r.output;
    EXPECT_EQ(r.output.rfind(name + ": ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("\nTry '" + name + " --help' for more information.\n"),
              std::string::npos)
        << r.output;
  }
}

TEST(CommandLine, HelpAndVersionExitZero) {
  for (const char* program : {QEL_WALLET_API_BIN, QEL_DEVNODE_BIN, QEL_KEYGEN_BIN}) {
    const std::string name = nameOf(program);
    const ProgramRun help = run({program, "--help"});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_NE(help.output.find("Usage: "), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    const ProgramRun version = run({program, "--version"});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.output, name + " " QEL_VERSION "\n");
  }
}

// One --json line of qel-keygen, member by member.
std::map<std::string, std::string> keyMembers(const std::string& output) {
  std::map<std::string, std::string> members;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  const std::string line = output.substr(0, output.find('\n'));
  EXPECT_EQ(line.size() + 1, output.size()) << "one line: " << output;
  if (parser.parse(line).get(object) != simdjson::SUCCESS) {
    ADD_FAILURE() << "not a JSON object: " << output;
    return members;
  }
  for (const auto field : object) {
    std::string_view value;
    EXPECT_EQ(field.value.get(value), simdjson::SUCCESS) << field.key;
    members[std::string(field.key)] = std::string(value);
  }
  return members;
}

TEST(CommandLine, KeygenJsonDescribesTheKey) {
  // A development key of the default seed, given as the README gives it.
  const ProgramRun known =
      run({QEL_KEYGEN_BIN, "address", "--json",
           "b2c397e8b0c0156c65911e0c33ca606c75cfdce36f61892da5b28c9d7485f295"});
  ASSERT_EQ(known.status, 0) << known.output;
  const auto secp = keyMembers(known.output);
  EXPECT_EQ(secp.at("scheme"), "secp256k1");
  EXPECT_EQ(secp.at("address"), "Qel00db96fca62dc6c4da996cbba840cbd09a254cb47");
  EXPECT_EQ(secp.at("evmAddress"), "0x0DB96fCA62Dc6c4dA996cBba840cbD09a254cb47");
  EXPECT_EQ(secp.at("publicKey").size(), 130u);
  EXPECT_EQ(secp.at("publicKey").rfind("04", 0), 0u);
  EXPECT_EQ(secp.count("privateKey"), 0u) << "address does not print the key back";

  // A new key of each scheme reads back, through its printed private key,
  // as the same key.
  for (const char* scheme : {"secp256k1", "ed25519"}) {
    const ProgramRun made = run({QEL_KEYGEN_BIN, "new", "--scheme", scheme, "--json"});
    ASSERT_EQ(made.status, 0) << made.output;
    const auto fresh = keyMembers(made.output);
    ASSERT_EQ(fresh.size(), 5u) << made.output;
    EXPECT_EQ(fresh.at("scheme"), scheme);
    const ProgramRun again = run({QEL_KEYGEN_BIN, "--json", "address", fresh.at("privateKey")});
    ASSERT_EQ(again.status, 0) << again.output;
    auto read = keyMembers(again.output);
    read["privateKey"] = fresh.at("privateKey");
    EXPECT_EQ(read, fresh);
  }
}

}  // namespace
}  // namespace qel::e2e

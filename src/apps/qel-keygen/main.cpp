// qel-keygen: keys and address texts of the Qel chain.
//   qel-keygen new [--scheme secp256k1|ed25519] [--json] [--testnet]
//   qel-keygen address [KEY | --key KEY] [--json] [--testnet]
//                                         (the key from standard input when not given)
//   qel-keygen convert TEXT [--testnet]   "Qel0..." <-> "0x..."
//   qel-keygen sign TX [--key-file PATH] [--json]
//                                         signs the "tx" of BuildTransactionQel (prints
//                                         the "sign" of SubmitTransactionQel) or of
//                                         BuildTransactionToken (prints the "raw" of
//                                         SubmitTransactionToken); the key from the
//                                         file or standard input, never the command line
// Private keys are printed in the form the wallet API's "pri" takes. With
// --json a key is one JSON object on one line:
//   {"scheme":"secp256k1","address":"Qel0...","evmAddress":"0x...",
//    "publicKey":"04...","privateKey":"..."}
// (privateKey from "new" only; publicKey in hex: secp256k1 uncompressed,
// ed25519 the 32-byte key).

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#include <iostream>
#include <string>

#include "chain/address.hpp"
#include "chain/json_string.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"
#include "command_line.hpp"
#include "crypto/hex.hpp"
#include "crypto/secp256k1.hpp"
#include "crypto/wipe.hpp"
#include "devnode/account_text.hpp"
#include "devnode/banner.hpp"
#include "devnode/dev_key.hpp"
#include "devnode/offline_signer.hpp"
#include "eth/address.hpp"

namespace {

using namespace qel;
using devnode::DevKey;
using devnode::KeyScheme;

void say(const std::string& line) {
  qel::devnode::printLine(stdout, line);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "qel-keygen: %s\n", text.c_str());
  return 1;
}

// The public key in hex: secp256k1 uncompressed (0x04, X, Y), ed25519 the
// second half of the 64-byte key.
std::string publicKeyHex(const DevKey& key) {
  if (key.scheme == KeyScheme::ed25519) return crypto::toHex(key.privateKey.view().subspan(32));
  return crypto::toHex(crypto::secp256k1::publicKey(key.privateKey.view()).value());
}

void addMember(std::string& out, std::string_view name, std::string_view value) {
  out += out.size() == 1 ? "" : ",";
  chain::appendJsonString(out, name);
  out += ':';
  chain::appendJsonString(out, value);
}

void printKeyJson(const DevKey& key, bool withPrivateKey) {
  crypto::SecretText line(std::string(512, '\0'));  // room for everything, no reallocation
  std::string& out = line.mutableStr();
  out = "{";
  addMember(out, "scheme", devnode::schemeName(key.scheme));
  addMember(out, "address", key.address.String().value());
  addMember(out, "evmAddress", eth::checksumAddress(key.account));
  addMember(out, "publicKey", publicKeyHex(key));
  if (withPrivateKey) addMember(out, "privateKey", devnode::privateKeyText(key).str());
  out += '}';
  say(out);
}

void printKey(const DevKey& key, bool withPrivateKey, bool json) {
  if (json) return printKeyJson(key, withPrivateKey);
  say("scheme:      " + std::string(devnode::schemeName(key.scheme)));
  say("address:     " + key.address.String().value());
  say("evm address: " + eth::checksumAddress(key.account));
  if (!withPrivateKey) return;
  crypto::SecretText line(std::string(256, '\0'));
  line.mutableStr() = "private key: ";  // fits the room reserved above
  line.mutableStr() += devnode::privateKeyText(key).str();
  say(line.str());
}

int newKey(const std::string& scheme, bool json) {
  auto key = devnode::generateKey(scheme == "ed25519" ? KeyScheme::ed25519 : KeyScheme::secp256k1);
  if (!key) return fail(key.error().text());
  printKey(*key, true, json);
  return 0;
}

// The first line of the stream, without trailing blanks and carriage return.
void readKeyLine(std::istream& in, crypto::SecretText& text) {
  std::getline(in, text.mutableStr());
  while (!text.str().empty() && (text.str().back() == '\r' || text.str().back() == ' '))
    text.mutableStr().pop_back();
}

int keyAddress(crypto::SecretText text, bool json) {
  if (text.str().empty()) readKeyLine(std::cin, text);
  auto key = devnode::keyFromText(text.str());
  if (!key) return fail(key.error().text());
  printKey(*key, false, json);
  return 0;
}

int convert(const std::string& text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    auto account = eth::parseAddress(text);
    if (!account) return fail("invalid address: " + account.error().text());
    say(devnode::nativeTextOf(*account));
    return 0;
  }
  auto address = chain::NewAddrFromString(text);
  if (!address) return fail("invalid address: " + address.error().text());
  say(eth::checksumAddress(address->NewCommonAddr().value()));
  return 0;
}

// The key's first line, read straight into a wiped buffer (no stream
// buffer keeps a copy): at most 511 bytes, trailing blanks and CR dropped.
Result<crypto::SecretText> readKey(const std::string& keyFile) {
  const int fd = keyFile.empty() ? STDIN_FILENO : ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error("cannot read the key file " + keyFile);
  crypto::SecretText text(std::string(512, '\0'));
  std::string& buffer = text.mutableStr();
  std::size_t filled = 0;
  while (filled < buffer.size() - 1 && buffer.find('\n') >= filled) {
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - 1 - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (fd != STDIN_FILENO) ::close(fd);
  std::size_t end = std::min(buffer.find('\n'), filled);
  while (end > 0 && (buffer[end - 1] == '\r' || buffer[end - 1] == ' ')) --end;
  crypto::secureWipe(buffer.data() + end, buffer.size() - end);
  buffer.resize(end);
  return text;
}

// Signs a build route's "tx": "0x" hex is a token transaction, bare hex a native one.
int signTx(const std::string& tx, const std::string& keyFile, bool json) {
  auto keyText = readKey(keyFile);
  if (!keyText) return fail(keyText.error().text());
  auto key = devnode::keyFromText(keyText->str());
  if (!key) return fail(key.error().text());
  const bool token = tx.starts_with("0x") || tx.starts_with("0X");
  auto signature =
      token ? devnode::signTokenTransfer(tx, *key) : devnode::signNativeTransfer(tx, *key);
  if (!signature) return fail(signature.error().text());
  if (!json) {
    say(*signature);
    return 0;
  }
  std::string out = "{";
  addMember(out, token ? "raw" : "sign", *signature);
  out += '}';
  say(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qel-keygen: keys and address texts of the Qel chain", "qel-keygen"};
  app.set_version_flag("--version", "qel-keygen " QEL_VERSION);
  app.require_subcommand(1);
  app.fallthrough();  // --testnet and --json also after the subcommand
  bool testnet = false;
  bool json = false;
  app.add_flag("--testnet", testnet, "Address texts of the test network (prefix \"leQ\")");
  app.add_flag("--json", json,
               "One JSON object per key: scheme, address, evmAddress, publicKey (hex), "
               "privateKey (new only)");

  std::string scheme = "secp256k1";
  auto* make = app.add_subcommand("new", "Generate a key and print its address and private key");
  make->add_option("--scheme", scheme, "Signature scheme")
      ->capture_default_str()
      ->check(CLI::IsMember({"secp256k1", "ed25519"}));

  std::string keyText;
  auto* address = app.add_subcommand(
      "address", "Print the address of a private key (64 hex digits, or base58 of 64 bytes)");
  // A key on the command line lands in the shell's history and in ps:
  // standard input keeps it out of both.
  address->add_option("key,--key", keyText,
                      "The key; read from standard input when not given (safer for real keys)");

  std::string text;
  auto* conversion = app.add_subcommand(
      "convert",
      "Convert between \"Qel0...\" and \"0x...\" (a \"Qel...\" ed25519 address gives "
      "its EVM account)");
  conversion->add_option("text", text, "Address text")->required();

  std::string tx;
  std::string keyFile;
  auto* sign = app.add_subcommand(
      "sign",
      "Sign the \"tx\" of BuildTransactionQel (prints the \"sign\" of SubmitTransactionQel) or "
      "of BuildTransactionToken (prints the \"raw\" of SubmitTransactionToken)");
  sign->add_option("tx", tx, "The build route's \"tx\"")->required();
  sign->add_option("--key-file", keyFile,
                   "A file whose first line is the key; standard input when not given");

  const auto exit = qel::apps::parseCommandLine(app, argc, argv);
  if (exit) {
    crypto::secureWipe(keyText);
    return *exit;
  }
  chain::setUpChainLibrary();
  chain::SetNetWork(testnet ? "testnet" : "mainnet");
  if (make->parsed()) return newKey(scheme, json);
  if (address->parsed()) return keyAddress(crypto::SecretText(std::move(keyText)), json);
  if (sign->parsed()) return signTx(tx, keyFile, json);
  return convert(text);
}

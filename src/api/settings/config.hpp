#pragma once
// The service's configuration: one INI-style file, "conf/app.conf".
//
//   # comment            ; comment
//   RunMode = prod       keys outside a section belong to "default"
//   [prod]               section names and keys are case-insensitive
//   hostHttp_mit_qel = "127.0.0.1:50051"     blanks trimmed, quotes removed
//   HTTPPort = ${QEL_PORT||8080}             environment, with a fallback
//
// A setting is looked up in the section named after the run mode first, and
// outside any section when that gives an empty value.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qel::api {

// Reads an environment variable; empty when it is not set.
using EnvLookup = std::function<std::string(std::string_view name)>;
std::string processEnvironment(std::string_view name);

class Config {
 public:
  Config() = default;  // the empty configuration: every key reads as empty

  // `origin` names the text in error messages.
  static Result<Config> parse(std::string_view text, std::string_view origin,
                              const EnvLookup& env = processEnvironment);
  static Result<Config> readFile(const std::filesystem::path& path,
                                 const EnvLookup& env = processEnvironment);

  // The value of a key in a section, "" when absent.
  std::string value(std::string_view section, std::string_view key) const;

  // "prod" unless RunMode (outside any section) or setRunMode says otherwise.
  const std::string& runMode() const { return runMode_; }
  void setRunMode(std::string mode);

  // A setting: the run-mode section first, then outside any section.
  std::string string(std::string_view key) const;
  // `fallback` when the setting is empty; an error when it is not a number.
  Result<std::int64_t> integer(std::string_view key, std::int64_t fallback) const;
  // 1 t true y yes on / 0 f false n no off, in any letter case.
  Result<bool> boolean(std::string_view key, bool fallback) const;
  // One of `words` in any letter case, as its index; absent or empty: 0
  // (the first word is the default).
  Result<std::size_t> choice(std::string_view key,
                             std::initializer_list<std::string_view> words) const;
  // An integer from 0 to 65535.
  Result<std::uint16_t> port(std::string_view key, std::uint16_t fallback) const;

  // The file read; empty for the empty configuration.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
  std::string runMode_ = "prod";
  std::filesystem::path path_;
};

// Where the configuration may be.
struct ConfigPlaces {
  std::filesystem::path explicitPath;  // from "--config PATH"; must exist when given
  std::filesystem::path workingDirectory = ".";
  std::filesystem::path executableDirectory;  // not searched when empty
  EnvLookup env = processEnvironment;
};

// The file given by --config, else by QEL_CONFIG, else conf/app.conf below
// the working directory, else conf/app.conf beside the executable, else the
// empty configuration. QEL_RUNMODE, when set, overrides the run mode.
Result<Config> loadConfig(const ConfigPlaces& places);

// The directory that holds the running executable (empty when unknown).
std::filesystem::path executableDirectory();

// What the service reads at start-up.
struct ServiceConfig {
  std::string qelRpc;  // hostHttp_mit_qel
  std::string httpAddr;
  std::uint16_t httpPort = 8080;
  std::string runMode = "prod";
};
Result<ServiceConfig> readServiceConfig(const Config& config);

}  // namespace qel::api

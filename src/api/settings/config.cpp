#include "api/settings/config.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace qel::api {
namespace {

constexpr std::string_view kDefaultSection = "default";
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "${NAME}" and "${NAME||fallback}" take the environment; anything else stays.
std::string expand(std::string_view value, const EnvLookup& env) {
  if (value.size() < 3 || !value.starts_with("${") || !value.ends_with("}"))
    return std::string(value);
  std::string_view inner = value.substr(2, value.size() - 3);
  std::string_view fallback;
  if (const auto bars = inner.find("||"); bars != std::string_view::npos) {
    fallback = inner.substr(bars + 2);
    inner = inner.substr(0, bars);
  }
  std::string found = env(inner);
  return found.empty() ? std::string(fallback) : found;
}

Error keyError(std::string_view key, std::string_view value, std::string_view what) {
  return Error("configuration key " + std::string(key) + ": \"" + std::string(value) + "\" is " +
               std::string(what));
}

}  // namespace

std::string processEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

Result<Config> Config::parse(std::string_view text, std::string_view origin, const EnvLookup& env) {
  Config config;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string section(kDefaultSection);
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = lower(trim(line.substr(1, line.size() - 2)));
      if (!section.empty()) continue;
    } else if (const auto equals = line.find('='); equals != std::string_view::npos) {
      const std::string key = lower(trim(line.substr(0, equals)));
      std::string_view value = trim(line.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (!key.empty()) {
        config.sections_[section][key] = expand(value, env);
        continue;
      }
    }
    return Error(std::string(origin) + ": line " + std::to_string(number) +
                 ": expected [section], key = value or a comment");
  }
  config.setRunMode(config.value(kDefaultSection, "RunMode"));
  return config;
}

Result<Config> Config::readFile(const std::filesystem::path& path, const EnvLookup& env) {
  const std::string name = path.string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Error("cannot read configuration file " + name + ": " + ec.message());
  if (size > kMaxFileSize)
    return Error("configuration file " + name + " is larger than " + std::to_string(kMaxFileSize) +
                 " bytes");
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
    return Error("cannot read configuration file " + name + ": " + std::strerror(errno));
  auto config = parse(text, name, env);
  if (config) config->path_ = path;
  return config;
}

std::string Config::value(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(lower(section));
  if (s == sections_.end()) return "";
  const auto k = s->second.find(lower(key));
  return k == s->second.end() ? "" : k->second;
}

void Config::setRunMode(std::string mode) {
  runMode_ = mode.empty() ? "prod" : std::move(mode);
}

std::string Config::string(std::string_view key) const {
  std::string found = value(runMode_, key);
  return found.empty() ? value(kDefaultSection, key) : found;
}

Result<std::int64_t> Config::integer(std::string_view key, std::int64_t fallback) const {
  const std::string text = string(key);
  if (text.empty()) return fallback;
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.starts_with('-') && text.starts_with('+'))
    return keyError(key, text, "not an integer");
  if (ec != std::errc() || end != digits.data() + digits.size())
    return keyError(key, text, "not an integer");
  return number;
}

Result<bool> Config::boolean(std::string_view key, bool fallback) const {
  const std::string text = lower(string(key));
  if (text.empty()) return fallback;
  for (const char* yes : {"1", "t", "true", "y", "yes", "on"})
    if (text == yes) return true;
  for (const char* no : {"0", "f", "false", "n", "no", "off"})
    if (text == no) return false;
  return keyError(key, string(key), "not a truth value");
}

Result<std::size_t> Config::choice(std::string_view key,
                                   std::initializer_list<std::string_view> words) const {
  const std::string text = lower(string(key));
  if (text.empty()) return std::size_t{0};
  std::string list;
  std::size_t index = 0;
  for (const std::string_view word : words) {
    if (text == word) return index;
    list.append(index++ == 0 ? "" : ", ").append(word);
  }
  return keyError(key, string(key), "not one of " + list);
}

Result<std::uint16_t> Config::port(std::string_view key, std::uint16_t fallback) const {
  auto number = integer(key, fallback);
  if (!number) return number.error();
  if (*number < 0 || *number > 65535) return keyError(key, string(key), "not a TCP port");
  return static_cast<std::uint16_t>(*number);
}

Result<Config> loadConfig(const ConfigPlaces& places) {
  std::filesystem::path chosen = places.explicitPath;
  if (chosen.empty()) chosen = places.env("QEL_CONFIG");
  if (chosen.empty()) {
    for (const auto& base : {places.workingDirectory, places.executableDirectory}) {
      if (base.empty()) continue;
      std::error_code ec;
      const auto candidate = base / "conf" / "app.conf";
      if (std::filesystem::exists(candidate, ec)) {
        chosen = candidate;
        break;
      }
    }
  }
  Config config;
  if (!chosen.empty()) {
    auto read = Config::readFile(chosen, places.env);
    if (!read) return read.error();
    config = std::move(read).value();
  }
  if (std::string mode = places.env("QEL_RUNMODE"); !mode.empty())
    config.setRunMode(std::move(mode));
  return config;
}

std::filesystem::path executableDirectory() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

Result<ServiceConfig> readServiceConfig(const Config& config) {
  ServiceConfig service;
  service.qelRpc = config.string("hostHttp_mit_qel");
  service.httpAddr = config.string("HTTPAddr");
  service.runMode = config.runMode();
  auto port = config.port("HTTPPort", 8080);
  if (!port) return port.error();
  service.httpPort = *port;
  return service;
}

}  // namespace qel::api

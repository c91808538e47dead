// Config::parse on arbitrary text, with an environment that knows two
// names. Every lookup of an accepted configuration answers, and a line
// appended after the text is read as the last word on its key.

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/settings/config.hpp"
#include "fuzz_support.hpp"

using namespace qel;

namespace {

std::string environment(std::string_view name) {
  if (name == "QEL_HOST") return "127.0.0.1:50051";
  if (name == "QEL_PORT") return "9090";
  return "";
}

void lookUpEverything(const api::Config& config) {
  for (const char* key : {"hostHttp_mit_qel", "HTTPPort", "HTTPAddr", "RunMode"}) {
    (void)config.string(key);
    (void)config.value(config.runMode(), key);
    (void)config.integer(key, 7);
    (void)config.boolean(key, true);
  }
  (void)api::readServiceConfig(config);
  QEL_FUZZ_CHECK(!config.runMode().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::asText(fuzz::inputView(data, size));
  auto config = api::Config::parse(text, "app.conf", environment);
  if (!config) {
    QEL_FUZZ_CHECK(config.error().text().starts_with("app.conf: line "));
    return 0;
  }
  lookUpEverything(*config);

  const std::string extended = std::string(text) + "\n[FuzzCheck]\n Probe = \"set\" \n";
  auto more = api::Config::parse(extended, "app.conf", environment);
  QEL_FUZZ_CHECK(more.ok());
  QEL_FUZZ_CHECK(more->value("fuzzcheck", "PROBE") == "set");
  QEL_FUZZ_CHECK(more->runMode() == config->runMode());
  return 0;
}

// The wallet API service: reads its configuration, starts the service
// (api/service/wallet_service.hpp) and serves the GET routes until
// SIGTERM or SIGINT asks it to stop; then it drains (every request already
// read gets its reply), writes the queued log lines and exits 0, or 1 when
// the drain did not end within ShutdownTimeoutMs.
//
//   qel-wallet-api [--config PATH] [--help] [--version]

#include <CLI/CLI.hpp>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>

#include "api/service/process_signals.hpp"
#include "api/service/reload_actions.hpp"
#include "api/service/wallet_service.hpp"
#include "api/service/wallet_settings.hpp"
#include "api/settings/config.hpp"
#include "command_line.hpp"
#include "common/whole_line.hpp"

namespace {

// Until a stop is requested.
void waitForStop(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait(lock, stop, [] { return false; });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel;

  // Before any other thread exists: SIGTERM, SIGINT and SIGHUP go to the
  // signal thread alone; SIGPIPE is ignored. What the hooks use is made
  // first, so that it outlives the signal thread.
  std::stop_source shutdown;
  api::ReloadActions reload;
  api::ProcessSignals signals;

  // The configuration: --config, QEL_CONFIG, conf/app.conf here or beside
  // the executable, or none.
  api::ConfigPlaces places;
  places.executableDirectory = api::executableDirectory();
  std::string configPath;
  CLI::App app("qel-wallet-api: the wallet API service of the Qel chain", "qel-wallet-api");
  app.add_option("--config", configPath,
                 "Configuration file (else QEL_CONFIG, else conf/app.conf here or beside the "
                 "program)");
  app.set_version_flag("--version", "qel-wallet-api " QEL_VERSION);
  if (const auto exit = apps::parseCommandLine(app, argc, argv)) return *exit;
  places.explicitPath = configPath;
  const auto config = api::loadConfig(places);
  const auto settings = config ? api::WalletSettings::read(*config) : config.error();
  if (!settings) {
    writeWholeLine(stderr, settings.error().text());
    return 1;
  }

  // From here on the signals are taken: a stop ends the dial's wait, a
  // SIGHUP reloads what the start has listed so far.
  signals.listen({[&shutdown] { shutdown.request_stop(); }, [&reload] { reload.run(); }});
  api::WalletService service;
  switch (service.start(*settings, shutdown.get_token(), reload)) {
    case api::WalletService::Started::Stopped:
      return 0;
    case api::WalletService::Started::Failed:
      return 1;
    case api::WalletService::Started::Serving:
      break;
  }
  waitForStop(shutdown.get_token());
  // Requests cut may still have node calls out that would resume on the
  // stopped servers: end here rather than take them down.
  if (service.drain() != 0) std::_Exit(1);
  return 0;
}

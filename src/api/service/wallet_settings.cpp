#include "api/service/wallet_settings.hpp"

#include <utility>

namespace qel::api {
namespace {

// One reader's settings into `into`, or its error.
template <class Settings, class Reader>
Status readInto(Settings& into, Reader reader, const Config& config) {
  auto read = reader(config);
  if (!read) return read.error();
  into = std::move(read).value();
  return okStatus();
}

}  // namespace

Result<WalletSettings> WalletSettings::read(const Config& config) {
  WalletSettings settings;
  QEL_TRY(readInto(settings.logStyle, readLogSettings, config));
  settings.accessLog = readAccessLogSetting(config);
  QEL_TRY(readInto(settings.service, readServiceConfig, config));
  QEL_TRY(readInto(settings.bounds, readServiceBounds, config));
  QEL_TRY(readInto(settings.nodes, readNodeSettings, config));
  QEL_TRY(readInto(settings.transport, readTransportSettings, config));
  QEL_TRY(readInto(settings.admin, readAdminSettings, config));
  return settings;
}

}  // namespace qel::api

#pragma once
// Every setting the wallet API service starts with, read from the
// configuration in one place, in this order: the log's style and the
// access log (api/settings/log_settings.hpp), the service's own keys
// (api/settings/config.hpp), the bounds (api/settings/service_bounds.hpp),
// the node connections (api/settings/node_settings.hpp), the listeners and
// TLS (api/settings/transport_settings.hpp) and the administration port
// (api/admin/config.hpp). The first bad key ends the reading with its
// reader's error.

#include "api/admin/config.hpp"
#include "api/log/setup.hpp"
#include "api/log/style.hpp"
#include "api/settings/config.hpp"
#include "api/settings/log_settings.hpp"
#include "api/settings/node_settings.hpp"
#include "api/settings/service_bounds.hpp"
#include "api/settings/transport_settings.hpp"
#include "common/result.hpp"

#include <string>

namespace qel::api {

struct WalletSettings {
  LogStyle logStyle;
  std::string accessLog;  // "stdout", a path, or empty: off
  ServiceConfig service;
  ServiceBounds bounds;
  NodeSettings nodes;
  TransportSettings transport;
  AdminSettings admin;
  // The log once serving: "listener.log" in the working directory. Not a
  // key of the file; tests move it into a directory of their own.
  ServingLogSettings log;

  static Result<WalletSettings> read(const Config& config);
};

}  // namespace qel::api

#pragma once
// The administration port's settings, in the configuration file beside the
// service's own:
//
//   EnableAdmin = true      default false: no administration port
//   AdminAddr = localhost   default (also when empty) "localhost"; 0.0.0.0 or
//                           :: for all interfaces
//   AdminPort = 8088        default 8088
//
// Looked up like every setting: the run-mode section first, then outside
// any section.

#include <chrono>
#include <cstdint>
#include <string>

#include "api/settings/config.hpp"
#include "common/result.hpp"

namespace qel::api {

struct AdminSettings {
  bool enabled = false;
  std::string address = "localhost";
  std::uint16_t port = 8088;
  // How long "/healthz" waits for the node's height.
  std::chrono::milliseconds healthDeadline{2000};
};

// Errors: a value of EnableAdmin that is not a truth value, of AdminPort
// that is not a number from 0 to 65535.
Result<AdminSettings> readAdminSettings(const Config& config);

}  // namespace qel::api

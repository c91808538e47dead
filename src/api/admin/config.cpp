/*
 * Fills AdminSettings from configuration keys over the struct's own defaults and returns the first
 * error it meets; healthDeadline keeps its default, as no key sets it.
 */
#include "api/admin/config.hpp"

namespace qel::api {

Result<AdminSettings> readAdminSettings(const Config& config) {
  AdminSettings settings;
  auto enabled = config.boolean("EnableAdmin", settings.enabled);
  if (!enabled) return enabled.error();
  settings.enabled = *enabled;
  if (std::string address = config.string("AdminAddr"); !address.empty())
    settings.address = std::move(address);
  auto port = config.integer("AdminPort", settings.port);
  if (!port) return port.error();
  // Tested before the cast to 16 bits, which would turn 65536 into port 0.
  if (*port < 0 || *port > 65535)
    return Error("configuration key AdminPort: \"" + config.string("AdminPort") +
                 "\" is not a TCP port");
  settings.port = static_cast<std::uint16_t>(*port);
  return settings;
}

}  // namespace qel::api

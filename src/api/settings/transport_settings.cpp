/*
 * Reads the listener, form body and node TLS settings, and checks the rules that join several keys
 * once the keys concerned are read. Values are read even for a listener that is off, so a bad
 * HTTPSPort is an error there too.
 */
#include "api/settings/transport_settings.hpp"

namespace qel::api {

Result<TransportSettings> readTransportSettings(const Config& config) {
  TransportSettings out;
  auto http = config.boolean("EnableHTTP", true);
  if (!http) return http.error();
  out.enableHttp = *http;
  auto https = config.boolean("EnableHTTPS", false);
  if (!https) return https.error();
  out.enableHttps = *https;
  if (!out.enableHttp && !out.enableHttps)
    return Error("EnableHTTP and EnableHTTPS are both off: the service would serve nothing");
  out.httpsAddr = config.string("HTTPSAddr");
  if (out.httpsAddr.empty()) out.httpsAddr = config.string("HTTPAddr");
  auto port = config.port("HTTPSPort", out.httpsPort);
  if (!port) return port.error();
  out.httpsPort = *port;
  out.httpsFiles = {config.string("HTTPSCertFile"), config.string("HTTPSKeyFile")};
  // Only empty names are refused here; whether the files can be opened is not looked at.
  if (out.enableHttps && (out.httpsFiles.certFile.empty() || out.httpsFiles.keyFile.empty()))
    return Error("EnableHTTPS needs HTTPSCertFile and HTTPSKeyFile");

  auto form = config.boolean("AcceptFormBody", false);
  if (!form) return form.error();
  out.acceptFormBody = *form;

  auto nodeTls = config.boolean("NodeTLS", false);
  if (!nodeTls) return nodeTls.error();
  // Filled by position: the order must match the members of NodeTlsSettings, and swapped strings
  // would still compile.
  out.node = {*nodeTls, config.string("NodeCAFile"), config.string("NodeCertFile"),
              config.string("NodeKeyFile"), config.string("NodeServerName")};
  return out;
}

}  // namespace qel::api

/*
 * Connects the loopback HTTP server to a Control by copying each reply's status and body across,
 * and answers unreadable requests itself with a 400.
 */
#include "devnode/control_server.hpp"

namespace qel::devnode {

Result<std::unique_ptr<ControlServer>> ControlServer::start(std::uint16_t port, Control& control) {
  HttpHandlers handlers;
  handlers.request = [&control](std::string_view method, std::string_view target,
                                std::string_view body) {
    ControlReply reply = control.handle(method, target, body);
    return HttpReply{reply.status, std::move(reply.body)};
  };
  handlers.unreadable = [](std::string_view reason, bool) {
    return HttpReply{400, "{\"error\":\"bad request: " + std::string(reason) + "\"}"};
  };
  auto http = LoopbackHttpServer::start(port, HttpLimits{}, std::move(handlers));
  if (!http) return http.error();
  // The constructor is private, which rules out std::make_unique; a failed start has already
  // returned above.
  return std::unique_ptr<ControlServer>(new ControlServer(std::move(*http)));
}

}  // namespace qel::devnode

/*
 * Joins an EthRpc to a loopback HTTP server by giving it two handlers: one for requests that were
 * read, one for those that could not be.
 */
#include "devnode/eth_rpc_server.hpp"

namespace qel::devnode {

Result<std::unique_ptr<EthRpcServer>> EthRpcServer::start(std::uint16_t port, const EthRpc& rpc) {
  HttpHandlers handlers;
  // `rpc` is captured by reference and used for every request until the server is gone.
  handlers.request = [&rpc](std::string_view method, std::string_view, std::string_view body) {
    if (method != "POST")
      return HttpReply{
          405, errorReply(nullptr, EthRpcError{kInvalidRequest, "invalid request: use HTTP POST"})};
    return HttpReply{200, rpc.handle(body)};
  };
  handlers.unreadable = [](std::string_view reason, bool tooLarge) {
    if (tooLarge)
      return HttpReply{
          413, errorReply(nullptr, EthRpcError{kInvalidRequest,
                                               "invalid request: body larger than " +
                                                   std::to_string(kMaxEthRpcBody) + " bytes"})};
    return HttpReply{
        400, errorReply(nullptr,
                        EthRpcError{kInvalidRequest, "invalid request: " + std::string(reason)})};
  };
  HttpLimits limits;
  // The limit and the number in the 413 text come from the same constant, so they agree.
  limits.bodyBytes = kMaxEthRpcBody;
  auto http = LoopbackHttpServer::start(port, limits, std::move(handlers));
  if (!http) return http.error();
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<EthRpcServer>(new EthRpcServer(std::move(*http)));
}

}  // namespace qel::devnode

// The service on each node transport (NodeTransport = grpc and h2), each on
// a fresh dev node of the same seed, asked the same things: every reply is
// the same, byte for byte, across queries, transfers, lookups, refusals and
// a node restart.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "stack.hpp"
#include "wallet_calls.hpp"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;

// The replies of one run of the script on a service with `transport`.
std::vector<std::string> script(const std::string& transport) {
  StackOptions options;
  options.serviceConfig = {"NodeTransport = " + transport};
  Stack stack("NodeTransport_" + transport, options);
  if (!stack.start()) {
    ADD_FAILURE() << stack.problem;
    return {};
  }
  std::vector<std::string> replies;
  const auto keep = [&](const ApiReply& reply) { replies.push_back(reply.body); };
  const DevAccount& secp = stack.account("secp256k1", 0);
  const DevAccount& ed = stack.account("ed25519", 0);
  keep(stack.get("GetMaxBlock", {}));
  keep(stack.get("GetBalance", {{"address", secp.address}}));
  keep(stack.get("GetNonce", {{"address", ed.address}}));
  keep(stack.get("GetTokenBalance",
                 {{"address", secp.ethAddress}, {"contract", stack.tokens().front().contract}}));
  const ApiReply sent = sendQel(stack, secp, ed.address, "1.5", 0);
  keep(sent);
  keep(sendQel(stack, ed, secp.address, "2", 0));
  keep(sendQel(stack, secp, ed.address, "1", 7));  // a nonce the node refuses
  keep(sendToken(stack, secp, stack.account("secp256k1", 1).ethAddress, "3", 1));
  keep(stack.get("GetTxByHash", {{"hash", sent.text()}}));
  keep(stack.get("GetTxByHash", {{"hash", "00"}}));
  keep(stack.get("GetTxByBlock", {{"blockNum", "1"}}));
  keep(stack.get("GetTxByBlock", {{"blockNum", "99"}}));

  // The node goes and comes back; the service finds it again on its own.
  stack.stopNode();
  if (!stack.startNode()) {
    ADD_FAILURE() << stack.problem;
    return replies;
  }
  for (int i = 0; i < 200 && height(stack) != 3; ++i) std::this_thread::sleep_for(50ms);
  keep(stack.get("GetMaxBlock", {}));
  keep(sendQel(stack, secp, ed.address, "0.5", 2));
  keep(stack.get("GetNonce", {{"address", secp.address}}));
  return replies;
}

TEST(NodeTransport, BothTransportsGiveTheSameReplies) {
  const auto viaGrpc = script("grpc");
  const auto viaH2 = script("h2");
  ASSERT_EQ(viaGrpc.size(), 15u);
  ASSERT_EQ(viaH2.size(), viaGrpc.size());
  for (std::size_t i = 0; i < viaGrpc.size(); ++i) EXPECT_EQ(viaH2[i], viaGrpc[i]) << "reply " << i;
  // The script did reach the node: transfers went through, and the refused
  // one failed.
  EXPECT_NE(viaH2[4].find(R"("errCode":0)"), std::string::npos) << viaH2[4];
  EXPECT_NE(viaH2[6].find(R"("errCode":1001)"), std::string::npos) << viaH2[6];
  EXPECT_EQ(viaH2[12], R"({"errCode":0,"msg":"操作成功","data":3})");
}

}  // namespace
}  // namespace qel::e2e

// The fake node itself: method paths, recorded requests, stop and start.
#include <grpcpp/generic/generic_stub.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "node_fixture.hpp"
#include "support/blocking_rpcs.hpp"

namespace {

namespace blocking = qel::test::blocking;

using qel::test::FakeNode;
namespace rpc = qel::node::rpc;

// A generic stub takes the path as plain text, so a test can call paths that no generated stub
// offers. The request is one empty slice, a zero-length message. Waiting on the promise turns the
// callback into a blocking call, and it also keeps the context, both buffers and the promise alive
// until the call has ended.
grpc::Status callPath(grpc::GenericStub& stub, const std::string& path) {
  grpc::ClientContext context;
  grpc::Slice empty("");
  grpc::ByteBuffer request(&empty, 1), response;
  std::promise<grpc::Status> done;
  stub.UnaryCall(&context, path, grpc::StubOptions(), &request, &response,
                 [&](grpc::Status status) { done.set_value(std::move(status)); });
  return done.get_future().get();
}

// Each rpc is served under "/message.Greeter/" and its name, case included.
TEST(FakeNode, ServesEveryMethodPath) {
  FakeNode node;
  grpc::GenericStub stub(qel::node::makeChannel(node.target()));
  for (const auto name : qel::node::rpcNames) {
    const auto status = callPath(stub, "/message.Greeter/" + std::string(name));
    // No handler is set on this node, so a known method fails with the same code as an unknown
    // path. The message and the recorded name are what tell the two apart.
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_EQ(status.error_message(), "method " + std::string(name) + " not implemented");
    EXPECT_EQ(node.calls().back(), name);
  }
  EXPECT_EQ(node.calls().size(), 29u);

  for (const std::string path : {"/message.Greeter/getBalance", "/message.Greeter/GetEthAddress",
                                 "/Greeter/GetBalance", "/message.greeter/GetBalance"}) {
    EXPECT_EQ(callPath(stub, path).error_code(), grpc::StatusCode::UNIMPLEMENTED) << path;
  }
  // Still 29: the four wrong paths were refused without being recorded.
  EXPECT_EQ(node.calls().size(), 29u);
}

TEST(FakeNode, RecordsRequestsPerRpcInOrder) {
  FakeNode node;
  // GetBalance is left without a handler, so below it has to fail and still be recorded.
  node.on<rpc::GetAddressNonceAt>(
      [](const message::req_nonce&) { return message::respose_nonce(); });
  qel::node::QelClient client(qel::node::makeChannel(node.target()));
  for (const std::string address : {"first", "second", "third"}) {
    message::req_nonce request;
    request.set_address(address);
    ASSERT_TRUE(blocking::GetAddressNonceAt(client, request).ok());
    ASSERT_FALSE(blocking::GetBalance(client, message::req_balance()).ok());
  }
  const auto nonces = node.requests<rpc::GetAddressNonceAt>();
  ASSERT_EQ(nonces.size(), 3u);
  EXPECT_EQ(nonces[0].address(), "first");
  EXPECT_EQ(nonces[2].address(), "third");
  EXPECT_EQ(node.requests<rpc::GetBalance>().size(), 3u);
  // Two calls in each of three rounds give six names, interleaved as they were made; requests<>()
  // above splits the same traffic by rpc.
  EXPECT_EQ(node.calls(),
            (std::vector<std::string>{"GetAddressNonceAt", "GetBalance", "GetAddressNonceAt",
                                      "GetBalance", "GetAddressNonceAt", "GetBalance"}));
}

TEST(FakeNode, RestartsOnTheSamePort) {
  FakeNode node;
  // Read before the stop, so that the comparison after start() is with the port first given.
  const int port = node.port();
  EXPECT_GT(port, 0);
  EXPECT_TRUE(node.running());
  node.stop();
  EXPECT_FALSE(node.running());
  ASSERT_TRUE(node.start());
  EXPECT_EQ(node.port(), port);
  // This handler is set while the restarted server is already running, and it has to take effect
  // for the call below.
  node.on<rpc::GetBasePledge>([](const message::req_basePledge&) {
    message::resp_basePledge reply;
    reply.set_totalnumber(9);
    return reply;
  });
  qel::node::QelClient client(qel::node::makeChannel(node.target()));
  auto result = blocking::GetBasePledge(client, {});
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->totalnumber(), 9u);
}

}  // namespace

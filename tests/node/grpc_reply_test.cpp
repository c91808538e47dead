// The readers of a gRPC reply: frames in pieces, header blocks to a status,
// percent-decoding and the grpc-timeout text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/grpc_frame.hpp"
#include "node/grpc_reply_status.hpp"

namespace qel::node {
namespace {

using Fault = GrpcFrameReader::Fault;

// A gRPC frame is one flag byte, a four-byte big-endian length and then the message, so
// frame("abc") is 8 bytes: 0, 0 0 0 3, a b c. Writing out[0] changes the flag alone; a flag of 1
// marks the message as compressed without compressing it.
std::string frame(std::string_view message, char flag = '\0') {
  std::string out;
  appendGrpcFrame(out, message);
  out[0] = flag;
  return out;
}

TEST(GrpcFrameReader, TakesTheStreamInPiecesOfAnySize) {
  const std::string message(70000, 'q');
  const std::string stream = frame(message);
  // The sizes lie around the five-byte prefix: 4 ends one byte short of it, 5 ends on it, 6
  // carries the first message byte along. 16384 cuts the 70005 bytes into four full pieces and one
  // of 4469, and 70005 feeds all at once.
  for (std::size_t piece : {1u, 2u, 4u, 5u, 6u, 16384u, 70005u}) {
    GrpcFrameReader reader(1 << 20);
    for (std::size_t at = 0; at < stream.size(); at += piece)
      ASSERT_TRUE(reader.feed(std::string_view(stream).substr(at, piece)));
    ASSERT_TRUE(reader.message()) << piece;
    EXPECT_EQ(*reader.message(), message);
    EXPECT_FALSE(reader.partial());
  }
}

TEST(GrpcFrameReader, RefusesWhatAUnaryReplyMustNotHold) {
  struct Case {
    std::string name;
    std::string stream;
    Fault fault;
    bool partial;
  };
  // In the case over the bound, the length bytes 00 01 00 01 make 65537, one more than the
  // reader's 65536, and no message byte follows. The explicit size of 5 keeps the zero bytes in
  // the string. The two cut streams are no fault, just partial: the reader cannot know that
  // nothing more will come, so whoever ends the stream has to look at partial().
  const std::vector<Case> cases = {
      {"an empty message", frame(""), Fault::none, false},
      {"compressed", frame("x", '\1'), Fault::compressed, false},
      {"over the bound, refused on its prefix", std::string("\0\0\x01\0\x01", 5), Fault::tooLarge,
       false},
      {"a second message", frame("a") + frame("b"), Fault::secondMessage, false},
      {"cut inside the prefix", frame("abc").substr(0, 3), Fault::none, true},
      {"cut inside the message", frame("abc").substr(0, 6), Fault::none, true},
  };
  for (const auto& c : cases) {
    GrpcFrameReader reader(65536);
    // The result is not checked here because some cases are refused; fault() tells which.
    reader.feed(c.stream);
    EXPECT_EQ(reader.fault(), c.fault) << c.name;
    EXPECT_EQ(reader.partial(), c.partial) << c.name;
  }
  GrpcFrameReader bounded(65536);
  bounded.feed(std::string("\0\x00\x01\x00\x01", 5));
  // The refused length stays readable after the fault.
  EXPECT_EQ(bounded.announcedBytes(), 65537u);
}

// One reply's header blocks, each a list of name/value pairs.
GrpcReplyHeaders reply(
    const std::vector<std::vector<std::pair<std::string, std::string>>>& blocks) {
  GrpcReplyHeaders headers;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (const auto& [name, value] : blocks[i]) headers.add(name, value);
    // True marks the block that ends the stream. Two blocks give false, then true, which is
    // headers and trailers; a single block gives true at once, which is a trailers-only reply.
    headers.endBlock(i + 1 == blocks.size());
  }
  return headers;
}

TEST(GrpcReplyHeaders, StatusFromTrailersOrATrailersOnlyReply) {
  const std::pair<std::string, std::string> ok200{":status", "200"};
  const std::pair<std::string, std::string> grpcType{"content-type", "application/grpc"};
  struct Case {
    std::string name;
    GrpcReplyHeaders headers;
    // Empty when the headers are acceptable. It is judged apart from the final status, so a
    // text/html reply is refused for its type and also ends with code 2 for lack of grpc-status.
    std::optional<GrpcStatus> refusal;
    GrpcStatus status;
  };
  // Decoding is lenient: %25 becomes a percent sign, while the malformed %zz stays as it is. A
  // grpc-status of "-13" reads as code 2 and keeps its message, whereas 42 is a number and passes
  // through unchanged.
  const std::vector<Case> cases = {
      {"trailers", reply({{ok200, grpcType}, {{"grpc-status", "0"}}}), std::nullopt, {0, ""}},
      {"trailers-only, percent-encoded",
       reply({{ok200, grpcType, {"grpc-status", "14"}, {"grpc-message", "%E8%8A%82 100%25 %zz"}}}),
       std::nullopt,
       {14, "\xE8\x8A\x82 100% %zz"}},
      {"trailers-only without content-type",
       reply({{ok200, {"grpc-status", "5"}}}),
       std::nullopt,
       {5, ""}},
      {"not gRPC",
       reply({{ok200, {"content-type", "text/html"}}}),
       GrpcStatus{2, "the node's reply has content-type \"text/html\", not application/grpc"},
       {2, "the node's reply ended without grpc-status"}},
      {"another encoding",
       reply({{ok200, grpcType, {"grpc-encoding", "gzip"}}}),
       GrpcStatus{13,
                  "the node's reply has grpc-encoding \"gzip\"; this client takes identity only"},
       {2, "the node's reply ended without grpc-status"}},
      {"an HTTP error",
       reply({{{":status", "503"}}}),
       GrpcStatus{14, "Received http2 header with status: 503"},
       {14, "Received http2 header with status: 503"}},
      {"a status that is no number",
       reply({{ok200, grpcType}, {{"grpc-status", "-13"}, {"grpc-message", "m"}}}),
       std::nullopt,
       {2, "m"}},
      {"a status of no known code",
       reply({{ok200, grpcType}, {{"grpc-status", "42"}}}),
       std::nullopt,
       {42, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.headers.refusal(), c.refusal) << c.name;
    EXPECT_EQ(c.headers.finalStatus(), c.status) << c.name;
  }
}

TEST(GrpcReplyHeaders, HttpStatusesStandForTheirCodes) {
  // 500 and 302 both give 2, the code for unknown, while 502, 503 and 504 give 14, unavailable.
  const std::vector<std::pair<int, int>> table = {
      {400, 13}, {401, 16}, {403, 7},  {404, 12}, {429, 14},
      {502, 14}, {503, 14}, {504, 14}, {500, 2},  {302, 2},
  };
  for (const auto& [http, code] : table) EXPECT_EQ(codeOfHttpStatus(http), code) << http;
}

// The gRPC timeout value has at most eight digits, so larger ones move to a coarser unit.
// 100000000 ms has nine and becomes 100000S. 100000000001 ms is still over 100000000 seconds, nine
// digits again, so it goes to minutes: 1666666.67 comes out as 1666667. Zero is sent as 1m.
TEST(GrpcTimeout, MillisecondsUntilTheyNeedMoreThanEightDigits) {
  EXPECT_EQ(grpcTimeoutText(0), "1m");
  EXPECT_EQ(grpcTimeoutText(250), "250m");
  EXPECT_EQ(grpcTimeoutText(99999999), "99999999m");
  EXPECT_EQ(grpcTimeoutText(100000000), "100000S");
  EXPECT_EQ(grpcTimeoutText(100000000001LL), "1666667M");
}

}  // namespace
}  // namespace qel::node

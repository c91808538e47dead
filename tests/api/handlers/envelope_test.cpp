/*
 * Checks the JSON envelope (errCode, msg, data) that TxObjectResponse and ErrResponse write around
 * a handler's data. No server runs: a helper makes a context and a controller, calls one of the
 * two functions and reads the stored reply back from the context. The run mode picks the layout,
 * compact for "prod" and indented for "dev" and "test".
 */
#include "api/handlers/envelope.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qel::api {
namespace {

struct Replied {
  unsigned status;
  std::string contentType;
  std::string body;
  ReplyOutcome outcome;
};

// Runs one envelope function for a made-up path. The controller writes the reply, but it is the
// context that hands it over.
template <class T>
Replied reply(std::string_view runMode, bool success, const T& data) {
  ControllerContext context("/api/X", "", runMode);
  Controller controller(context);
  if (success)
    TxObjectResponse(controller, data);
  else
    ErrResponse(controller, data);
  // Dereferenced unchecked: this relies on either branch above having left a reply.
  HttpReply r = *context.takeReply();
  return {r.status, r.contentType, r.body, r.outcome};
}

// The frame's observers (the metrics) learn the outcome from the envelope
// itself, never from the body.
TEST(Envelope, TellsTheFrameItsOutcome) {
  // Data plays no part in the outcome: a plain 0 sent through ErrResponse is still a Failure.
  EXPECT_EQ(reply("prod", true, std::uint64_t{7}).outcome, ReplyOutcome::Success);
  EXPECT_EQ(reply("dev", true, std::string("x")).outcome, ReplyOutcome::Success);
  EXPECT_EQ(reply("prod", false, std::string("bad")).outcome, ReplyOutcome::Failure);
  EXPECT_EQ(reply("dev", false, std::uint64_t{0}).outcome, ReplyOutcome::Failure);
}

TEST(Envelope, SuccessProd) {
  const Replied r = reply("prod", true, std::uint64_t{7});
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(r.body, "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":7}");
}

TEST(Envelope, FailureProdWithHtmlCharacters) {
  const Replied r = reply("prod", false, std::string("bad <key> & more"));
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(
      r.body,
      "{\"errCode\":1001,\"msg\":\"操作失败\",\"data\":\"bad \\u003ckey\\u003e \\u0026 more\"}");
}

TEST(Envelope, SuccessDevIsIndented) {
  // Two spaces of indent, a space after each colon and no newline at the end. The data is a
  // string, so 1.5 keeps its quotes.
  const Replied r = reply("dev", true, std::string("1.5"));
  EXPECT_EQ(r.body,
            "{\n"
            "  \"errCode\": 0,\n"
            "  \"msg\": \"操作成功\",\n"
            "  \"data\": \"1.5\"\n"
            "}");
}

TEST(Envelope, FailureDevWithErrorObject) {
  // An empty object stays {} on one line even in the indented layout.
  const Replied r = reply("dev", false, JsonEmptyObject{});
  EXPECT_EQ(r.body,
            "{\n"
            "  \"errCode\": 1001,\n"
            "  \"msg\": \"操作失败\",\n"
            "  \"data\": {}\n"
            "}");
}

TEST(Envelope, NullAndListData) {
  // A null is written out as data, so the field does not vanish.
  EXPECT_EQ(reply("prod", true, nullptr).body,
            "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":null}");
  EXPECT_EQ(reply("test", true, std::vector<int>{1, 2}).body,
            "{\n  \"errCode\": 0,\n  \"msg\": \"操作成功\",\n  \"data\": [\n    1,\n    2\n  ]\n}");
}

TEST(Envelope, ObjectRespValue) {
  // The envelope can also be written without a controller: the fields of failureResponse() come
  // first, then data, in one flat object.
  const ObjectResp<std::string> resp{failureResponse(), "x"};
  JsonWriter w(JsonStyle::Compact);
  writeJson(w, resp);
  EXPECT_EQ(w.text(), "{\"errCode\":1001,\"msg\":\"操作失败\",\"data\":\"x\"}");
}

TEST(Envelope, FirstReplyOfARequestCounts) {
  ControllerContext context("/api/X", "", "prod");
  Controller controller(context);
  TxObjectResponse(controller, 1);
  // This second reply is dropped without an error: the body taken below is still the first one,
  // with errCode 0.
  ErrResponse(controller, 2);
  EXPECT_EQ(context.takeReply()->body, "{\"errCode\":0,\"msg\":\"操作成功\",\"data\":1}");
}

}  // namespace
}  // namespace qel::api

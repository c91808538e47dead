#pragma once
// The reply envelope: one object with "errCode", "msg" and "data", always
// in that order, sent with status 200 whether the operation succeeded or
// failed (failure is told by "errCode" alone).

#include <cstdint>
#include <string>
#include <string_view>

#include "api/http/controller.hpp"
#include "api/json/encode.hpp"

namespace qel::api {

inline constexpr std::int64_t kSuccessCode = 0;
inline constexpr std::int64_t kFailureCode = 1001;
inline constexpr std::string_view kSuccessMsg = "操作成功";
inline constexpr std::string_view kFailureMsg = "操作失败";

// The envelope's status part.
struct Response {
  std::int64_t Errcode = 0;
  std::string Msg;
};

// The envelope: Response's members stand directly in the object, ahead of "data".
template <class T>
struct ObjectResp {
  Response response;
  T Data;
};

template <class T>
void writeEnvelope(JsonWriter& w, const Response& status, const T& data) {
  w.beginObject();
  writeMember(w, "errCode", status.Errcode);
  writeMember(w, "msg", status.Msg);
  writeMember(w, "data", data);
  w.endObject();
}

template <class T>
void writeJson(JsonWriter& w, const ObjectResp<T>& resp) {
  writeEnvelope(w, resp.response, resp.Data);
}

template <class T>
std::string envelopeText(JsonStyle style, const Response& status, const T& data) {
  JsonWriter w(style, 192 + jsonSizeHint(data));
  writeEnvelope(w, status, data);
  return w.take();
}

Response successResponse();
Response failureResponse();

// The success reply: errCode 0, "操作成功", data.
template <class T>
void TxObjectResponse(Controller& c, const T& data) {
  c.serveJson(envelopeText(c.jsonStyle(), successResponse(), data), ReplyOutcome::Success);
}

// The failure reply: errCode 1001, "操作失败", data.
template <class T>
void ErrResponse(Controller& c, const T& data) {
  c.serveJson(envelopeText(c.jsonStyle(), failureResponse(), data), ReplyOutcome::Failure);
}

}  // namespace qel::api

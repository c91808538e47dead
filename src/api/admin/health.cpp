/*
 * Builds the probe replies as compact JSON. In each, the HTTP code and the body's status follow
 * the same condition, so they agree.
 */
#include "api/admin/health.hpp"

#include "api/json/writer.hpp"

namespace qel::api {

HttpReply healthReply(const Result<std::uint64_t>& height) {
  JsonWriter w(JsonStyle::Compact);
  w.beginObject();
  w.key("status");
  // Tests whether there is a result, not its number: height 0 is still "ok" with 200.
  w.string(height ? "ok" : "unavailable");
  if (height) {
    w.key("height");
    w.number(*height);
  } else {
    w.key("error");
    w.string(height.error().text());
  }
  w.endObject();
  return HttpReply{height ? 200u : 503u, kJsonContentType, w.take()};
}

// Consults nothing, so an unreachable node does not change this answer.
HttpReply livenessReply() {
  return HttpReply{200, kJsonContentType, R"({"status":"ok"})"};
}

HttpReply readinessReply(std::string_view reason,
                         const std::optional<std::vector<std::string>>& serving) {
  // An empty list is not a missing one: it goes on to the writer and shows as "serving":[].
  if (reason.empty() && !serving) return HttpReply{200, kJsonContentType, R"({"status":"ready"})"};
  JsonWriter w(JsonStyle::Compact);
  w.beginObject();
  w.key("status");
  w.string(reason.empty() ? "ready" : "unavailable");
  if (!reason.empty()) {
    w.key("reason");
    w.string(reason);
  }
  if (serving) {
    w.key("serving");
    w.beginArray();
    for (const std::string& node : *serving) w.string(node);
    w.endArray();
  }
  w.endObject();
  return HttpReply{reason.empty() ? 200u : 503u, kJsonContentType, w.take()};
}

}  // namespace qel::api

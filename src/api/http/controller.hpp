#pragma once
// The frame's controller: one request as a handler sees it, and the one
// reply it gives. A controller object lives for one request.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "api/http/reply.hpp"
#include "api/json/writer.hpp"

namespace qel::api {

// The request's path and query, the run mode, and the reply slot. Owned by
// the frame, which reads the reply once the handler has finished.
class ControllerContext {
 public:
  // `stop` is requested when the client has gone (api/http/peer_watch.hpp).
  ControllerContext(std::string path, std::string_view query, std::string_view runMode,
                    std::stop_token stop = {});

  const std::string& path() const { return path_; }
  std::string_view query() const { return query_; }
  std::string_view runMode() const { return runMode_; }
  JsonStyle jsonStyle() const { return jsonStyleFor(runMode_); }
  // Requested once the client has gone: what the handler started for the
  // request (a node call) should end then.
  std::stop_token stopToken() const { return stop_; }

  // The first reply of a request is the one sent; later ones are dropped,
  // so a request is answered exactly once.
  void reply(HttpReply reply);
  bool replied() const { return reply_.has_value(); }
  std::optional<HttpReply> takeReply();

 private:
  std::string path_;
  std::string_view query_;
  std::string_view runMode_;
  std::stop_token stop_;
  std::optional<HttpReply> reply_;
};

class Controller {
 public:
  explicit Controller(ControllerContext& context) : context_(context) {}
  virtual ~Controller() = default;

  // Query parameters (api/http/params.hpp): the first value, empty when absent;
  // integers as signed 64-bit decimals, 0 when absent or malformed.
  std::string getString(std::string_view name) const;
  std::int64_t getInt64(std::string_view name) const;

  JsonStyle jsonStyle() const { return context_.jsonStyle(); }
  // Status 200, "application/json; charset=utf-8", the body as given.
  void serveJson(std::string body, ReplyOutcome outcome);

  ControllerContext& context() const { return context_; }

 protected:
  // Each reply of the controller passes here before the context takes it:
  // a controller adds what its reply carries besides the body (header
  // fields, metric labels, what it held while it ran). Adds nothing here.
  virtual void completeReply(HttpReply&) {}

 private:
  ControllerContext& context_;
};

}  // namespace qel::api

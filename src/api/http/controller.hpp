#pragma once
// The frame's controller: one request as a handler sees it, and the one
// reply it gives. A controller object lives for one request.

#include <cstddef>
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

  // A node call of the request failed with this status code (the first
  // one said is kept); the reply, whatever it is, carries it.
  void setNodeError(std::string code);
  const std::string& nodeError() const { return nodeError_; }

  // What the handler held in memory besides its reply while it ran (the
  // node's answers, as they came and as they were read): the request's
  // charge to the reply budget counts it beside the reply.
  void setWorkingBytes(std::size_t bytes) { workingBytes_ = bytes; }
  std::size_t workingBytes() const { return workingBytes_; }

 private:
  std::string nodeError_;
  std::size_t workingBytes_ = 0;
  std::string path_;
  std::string_view query_;
  std::string_view runMode_;
  std::stop_token stop_;
  std::optional<HttpReply> reply_;
};

class Controller {
 public:
  explicit Controller(ControllerContext& context) : context_(context) {}

  // Query parameters (api/http/params.hpp): the first value, empty when absent;
  // integers as signed 64-bit decimals, 0 when absent or malformed.
  std::string getString(std::string_view name) const;
  std::int64_t getInt64(std::string_view name) const;

  JsonStyle jsonStyle() const { return context_.jsonStyle(); }
  // Status 200, "application/json; charset=utf-8", the body as given.
  void serveJson(std::string body, ReplyOutcome outcome);

  ControllerContext& context() const { return context_; }

 private:
  ControllerContext& context_;
};

}  // namespace qel::api

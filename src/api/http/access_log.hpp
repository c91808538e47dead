#pragma once
// The access log (AccessLog = <path> | stdout | off): one line per request
// once its reply has gone out (or failed to), in this form:
//
//   2021/09/30 14:05:09.123 GET /api/GetBalance 200 47 0.001234 UNAVAILABLE <id> 127.0.0.1:51234
//
// local time (as the process log's lines), method, route (the route's path,
// or "unmatched"), HTTP status, body bytes, seconds from the request read to
// its reply written, the value of the reply's label the service names
// (the failed node call's status code; "-" when the reply has none), the request id (X-Request-Id)
// and the client's address. With LogFormat = json the same as one JSON object. Nothing of the query
// string or a body is written: a transfer's key stays out of it. A file rotates as listener.log
// does (its own name's stem and extension).

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "api/log/clock.hpp"
#include "api/log/output.hpp"
#include "api/log/style.hpp"
#include "common/result.hpp"

namespace qel::api {

struct AccessRecord {
  std::string_view method;
  std::string_view route;
  unsigned status = 0;
  std::size_t bytes = 0;
  std::chrono::nanoseconds duration{0};
  std::string_view shownLabel;  // the reply's label of shownLabel(); empty: none
  std::string_view requestId;
  std::string_view client;
};

// The line of one record, line feed included.
std::string formatAccessLine(const LocalTime& time, const AccessRecord& record, LogFormat format);

class AccessLog {
 public:
  // "stdout", or the path of a file (created 0660 when absent, appended).
  // `clock` must outlive the log; the system clock when null.
  // `shownLabel`: the name of the reply label each line shows.
  static Result<std::shared_ptr<AccessLog>> open(const std::string& where,
                                                 const LogClock* clock = nullptr,
                                                 std::string shownLabel = {});
  const std::string& shownLabel() const { return shownLabel_; }
  // Safe from any thread; a failing output is reported as the process log's
  // outputs are, and the request goes on.
  void write(const AccessRecord& record);

 private:
  AccessLog(std::unique_ptr<LogOutput> output, const LogClock& clock, std::string shownLabel);
  std::unique_ptr<LogOutput> output_;
  const LogClock& clock_;
  std::mutex mutex_;  // one line at a time on the output
  std::string shownLabel_;
};

}  // namespace qel::api

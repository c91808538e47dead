#include "api/log/plain_line.hpp"

#include "api/log/clock.hpp"
#include "api/log/control_escape.hpp"
#include "api/log/json_line.hpp"
#include "api/log/style.hpp"
#include "common/whole_line.hpp"

namespace qel::api {

void printPlainLine(std::string_view text) {
  if (logStyle().format == LogFormat::Json) {
    const LogClock& clock = systemLogClock();
    std::string line = formatJsonPlainLine(clock.local(clock.now()), text);
    line.pop_back();  // writeWholeLine adds the line feed
    writeWholeLine(stdout, line);
    return;
  }
  writeEscapedLine(stdout, text);
}

}  // namespace qel::api

#include "api/log/output.hpp"

#include <cerrno>
#include <cstring>

#include "api/log/control_escape.hpp"
#include "api/log/line.hpp"
#include "api/log/style.hpp"
#include "common/whole_line.hpp"

namespace qel::api {

void writeToStandardError(std::string_view line) {
  writeEscapedLine(stderr, line);
}

Status ConsoleLogOutput::write(const LogLine& line) {
  // A JSON line has no tag where colourLogLine looks for one: it stays as it is.
  const std::string text = colourFor(stream_) ? colourLogLine(line.text, line.level) : line.text;
  errno = 0;
  if (!writeWhole(stream_, text)) {
    const int code = errno;
    return Error(code != 0 ? std::strerror(code) : "short write");
  }
  return okStatus();
}

void writeToOutputs(const std::vector<LogOutput*>& outputs, const LogLine& line,
                    const LogDiagnostics& diagnostics) {
  for (LogOutput* output : outputs) {
    const Status status = output->write(line);
    if (status) {
      // Re-arms the report: the exchange below lets a failure through only while the flag is
      // false.
      output->failureReported.store(false, std::memory_order_relaxed);
    } else if (!output->failureReported.exchange(true, std::memory_order_relaxed)) {
      std::string text = "unable to WriteMsg to adapter:";
      text.append(output->name()).append(",error:").append(status.error().text());
      if (diagnostics)
        diagnostics(text);
      else
        writeToStandardError(text);
    }
  }
}

}  // namespace qel::api

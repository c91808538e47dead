#include "api/log/output.hpp"

#include <cerrno>
#include <cstring>

#include "api/log/line.hpp"
#include "common/whole_line.hpp"

namespace qel::api {

void writeToStandardError(std::string_view line) {
  writeWholeLine(stderr, line);
}

Status ConsoleLogOutput::write(const LogLine& line) {
  const std::string coloured = colourLogLine(line.text, line.level);
  errno = 0;
  if (!writeWhole(stream_, coloured)) {
    const int code = errno;
    return Error(code != 0 ? std::strerror(code) : "short write");
  }
  return okStatus();
}

void writeToOutputs(const std::vector<LogOutput*>& outputs, const LogLine& line,
                    const LogDiagnostics& diagnostics) {
  for (LogOutput* output : outputs) {
    if (auto status = output->write(line); !status) {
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

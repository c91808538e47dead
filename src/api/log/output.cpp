#include "api/log/output.hpp"

#include <cerrno>
#include <cstring>

#include "api/log/line.hpp"

namespace qel::api {

void writeToStandardError(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Status ConsoleLogOutput::write(const LogLine& line) {
  const std::string coloured = colourLogLine(line.text, line.level);
  // One fwrite keeps the line whole against other stdio writers.
  errno = 0;
  const std::size_t written = std::fwrite(coloured.data(), 1, coloured.size(), stream_);
  const bool flushed = std::fflush(stream_) == 0;
  if (written != coloured.size() || !flushed) {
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

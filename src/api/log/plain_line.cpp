#include "api/log/plain_line.hpp"

#include "api/log/control_escape.hpp"
#include "common/whole_line.hpp"

namespace qel::api {

void printPlainLine(std::string_view text) {
  if (!hasControlCharacters(text)) {
    writeWholeLine(stdout, text);
    return;
  }
  std::string escaped;
  appendControlEscaped(escaped, text);
  writeWholeLine(stdout, escaped);
}

}  // namespace qel::api

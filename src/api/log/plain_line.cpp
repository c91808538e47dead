#include "api/log/plain_line.hpp"

#include "api/log/control_escape.hpp"

namespace qel::api {

void printPlainLine(std::string_view text) {
  writeEscapedLine(stdout, text);
}

}  // namespace qel::api

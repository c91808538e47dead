/*
 * Sends one text to standard output through the shared whole-line writer.
 */
#include "api/log/plain_line.hpp"

#include "common/whole_line.hpp"

namespace qel::api {

void printPlainLine(std::string_view text) {
  writeWholeLine(stdout, text);
}

}  // namespace qel::api

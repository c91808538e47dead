#include "api/log/plain_line.hpp"

#include <cstdio>
#include <string>

namespace qel::api {

void printPlainLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qel::api

#include "api/log/plain_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "api/log/log.hpp"

namespace qel::api {
namespace {

// What printPlainLine writes to standard output, read back through a pipe.
std::string printed(std::string_view text) {
  std::fflush(stdout);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);
  printPlainLine(text);
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string out;
  char buffer[512];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  return out;
}

TEST(PlainLine, AnErrorTextStaysOnItsOneLine) {
  EXPECT_EQ(printed(withValue("签名错误=", "invalid signature")), "签名错误= invalid signature\n");
  EXPECT_EQ(printed(withValue("DecodeEthData  err", "rlp: bad\n[I] forged\x1b[0m")),
            "DecodeEthData  err rlp: bad\\n[I] forged\\x1b[0m\n");
}

}  // namespace
}  // namespace qel::api

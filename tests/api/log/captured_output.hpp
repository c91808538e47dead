#pragma once
// What a piece of code writes to standard output or standard error, read
// back through a pipe put in the stream's place meanwhile.

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace qel::api::testing {

inline std::string capturedOutput(std::FILE* stream, const std::function<void()>& write) {
  std::fflush(stream);
  const int target = ::fileno(stream);
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const int saved = ::dup(target);
  ::dup2(fds[1], target);
  ::close(fds[1]);
  write();
  std::fflush(stream);
  ::dup2(saved, target);
  ::close(saved);
  std::string out;
  char buffer[512];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  return out;
}

}  // namespace qel::api::testing

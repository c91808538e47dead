#include "api/log/style.hpp"

#include <unistd.h>

#include <atomic>

namespace qel::api {
namespace {

std::atomic<LogColor> color{LogColor::Always};
std::atomic<LogFormat> format{LogFormat::Text};

}  // namespace

void setLogStyle(LogStyle style) {
  color.store(style.color, std::memory_order_relaxed);
  format.store(style.format, std::memory_order_relaxed);
}

LogStyle logStyle() {
  return {color.load(std::memory_order_relaxed), format.load(std::memory_order_relaxed)};
}

bool colourFor(std::FILE* stream) {
  switch (color.load(std::memory_order_relaxed)) {
    case LogColor::Always:
      return true;
    case LogColor::Never:
      return false;
    case LogColor::Auto:
      break;
  }
  return ::isatty(::fileno(stream)) == 1;
}

}  // namespace qel::api

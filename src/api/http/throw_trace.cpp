#include "api/http/throw_trace.hpp"

#include <cstddef>
#include <cstdio>

// With GCC, file and line come from the debug information through GCC's
// libbacktrace (linked by src/api/CMakeLists.txt); otherwise frames carry
// function names only.
#if defined(__GNUC__) && !defined(__clang__) && __has_include(<backtrace.h>)
#define BOOST_STACKTRACE_USE_BACKTRACE
#endif
#include <boost/stacktrace.hpp>

namespace qel::api {
namespace {

constexpr std::size_t kMaxFrames = 64;

struct ThrowFrames {
  std::size_t count;
  boost::stacktrace::frame::native_frame_ptr_t frames[kMaxFrames];
};

// Trivial, so that it needs no initialisation on first use in a thread.
thread_local ThrowFrames lastThrow;

// Function names of template code run to kilobytes; a line keeps this much.
constexpr std::size_t kMaxNameLength = 160;

std::string describeFrame(const boost::stacktrace::frame& frame) {
  std::string file = frame.source_file();
  if (!file.empty()) return file + ":" + std::to_string(frame.source_line());
  std::string name = frame.name();
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  if (!name.empty()) return name;
  char address[2 + 2 * sizeof(void*) + 1];
  std::snprintf(address, sizeof address, "%p", frame.address());
  return address;
}

std::vector<std::string> describe(const boost::stacktrace::stacktrace& trace) {
  std::vector<std::string> lines;
  lines.reserve(trace.size());
  for (const auto& frame : trace) lines.push_back(describeFrame(frame));
  return lines;
}

}  // namespace

extern const bool throwHookLinked;  // throw_hook.cpp

std::vector<std::string> lastThrowFrames() {
  const ThrowFrames& recorded = lastThrow;
  if (!throwHookLinked || recorded.count == 0) return {};
  return describe(boost::stacktrace::stacktrace::from_dump(
      recorded.frames, recorded.count * sizeof(recorded.frames[0])));
}

void clearLastThrow() {
  lastThrow.count = 0;
}

void recordThrowFrames() {
  // Skip this function's frame and the throw hook's; the thrower comes first.
  lastThrow.count = boost::stacktrace::safe_dump_to(2, lastThrow.frames, sizeof lastThrow.frames);
}

}  // namespace qel::api

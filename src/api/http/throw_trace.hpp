#pragma once
// The call stack of the latest exception thrown on this thread, kept at
// the throw so that a failing handler can be reported with the frames that
// led to the failure (by the time the frame catches it, the stack is gone).
//
// Every C++ throw in the process (throw_hook.cpp) records its frame addresses (a walk of
// the stack, a few microseconds, no allocation); names, files and lines are
// looked up only when lastThrowFrames() is called. Rethrowing an exception_ptr
// keeps the frames of the original throw.

#include <string>
#include <vector>

namespace qel::api {

// One line per frame, innermost first: "file:line" where the debug
// information knows them, else the (shortened) function name or the address.
// Empty when nothing was thrown on this thread since clearLastThrow().
std::vector<std::string> lastThrowFrames();

void clearLastThrow();

// Records the current stack as this thread's latest throw. Called by the
// throw hook (throw_hook.cpp) only.
[[gnu::noinline]] void recordThrowFrames();

}  // namespace qel::api

// The process-wide throw hook: every C++ throw in the process, in any
// library and on any thread, passes through this __cxa_throw on its way to
// the C++ runtime's own, and records its call stack (recordThrowFrames).
//
// Why process-wide: the stack of a failure is only there at the throw; by
// the time the frame's recovery catches a handler's exception the stack has
// unwound. The C++ runtime offers no per-thread or per-scope hook, so the
// symbol itself is replaced for the whole program. The cost, a walk of the
// stack without allocation, is paid by every throw, which this service
// keeps to failures.

#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

#include "api/http/throw_trace.hpp"

namespace qel::api {
// Referenced by throw_trace.cpp so that the linker always takes this file
// out of the library: a program whose other libraries already define
// __cxa_throw (the sanitizers' runtimes do) would otherwise never pull the
// hook in, and no throw would be recorded.
extern const bool throwHookLinked = true;
}  // namespace qel::api

// The type argument points to the object's std::type_info; GCC declares it
// implicitly as void*, clang takes the declaration of <cxxabi.h>.
#if defined(__clang__)
using ThrowType = std::type_info*;
#else
using ThrowType = void*;
#endif

extern "C" __attribute__((noreturn)) void __cxa_throw(void* object, ThrowType type,
                                                      void (*destroy)(void*)) {
  using RealThrow = void (*)(void*, ThrowType, void (*)(void*));
  static const auto realThrow = reinterpret_cast<RealThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (realThrow == nullptr) std::abort();  // no C++ runtime after this one: cannot throw
  qel::api::recordThrowFrames();
  realThrow(object, type, destroy);
  __builtin_unreachable();
}

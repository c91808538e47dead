/*
 * Turns a handler's failure into text, log lines and a 500 reply. An exception_ptr is rethrown so
 * that it takes the same path as an exception caught directly.
 */
#include "api/http/recovery.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "api/http/pages.hpp"
#include "api/log/log.hpp"

namespace qel::api {
namespace {

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. On failure
  // the raw name is used.
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace

std::string describeCurrentException() {
  try {
    // Rethrows the exception being handled to sort it by type; with none active, this would end
    // the process through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // A thrown int arrives here and gives "exception of type int". The type is null for an
    // exception foreign to C++.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? "exception of type " + demangle(type->name()) : "unknown exception";
  }
}

std::string describeException(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    return describeCurrentException();
  }
}

HttpReply recoverHandler(std::string_view path, std::string_view description,
                         const std::vector<std::string>& frames, std::string_view runMode) {
  QEL_LOG(Critical, std::string("the request url is ").append(path));
  QEL_LOG(Critical, withValue("Handler crashed with error", description));
  for (const std::string& frame : frames) QEL_LOG(Critical, frame);
  if (runMode == "dev") return errorPage(500, description);
  return HttpReply{500, {}, {}};
}

}  // namespace qel::api

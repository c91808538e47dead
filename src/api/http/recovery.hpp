#pragma once
// Recovery of a failing handler: one that throws instead of replying, or
// ends without a reply. The request gets status 500 with an empty body (in
// the run mode "dev" an error page instead), the failure goes to the log at
// critical level, and the service goes on serving.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "api/http/reply.hpp"

namespace qel::api {

// The exception being handled: what() of a std::exception, otherwise the
// thrown type's name. Call inside a catch block only.
std::string describeCurrentException();
// The same for an exception held in an exception_ptr (not null).
std::string describeException(const std::exception_ptr& failure);

// Logs "the request url is " + path, "Handler crashed with error" + blank +
// description, then one line per frame; gives the 500 reply.
HttpReply recoverHandler(std::string_view path, std::string_view description,
                         const std::vector<std::string>& frames, std::string_view runMode);

}  // namespace qel::api

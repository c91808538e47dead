#include "api/http/controller.hpp"

#include <utility>

#include "api/http/params.hpp"

namespace qel::api {

// Only the path is owned; query and run mode stay views, so their text must outlive the context.
ControllerContext::ControllerContext(std::string path, std::string_view query,
                                     std::string_view runMode, std::stop_token stop)
    : path_(std::move(path)), query_(query), runMode_(runMode), stop_(std::move(stop)) {}

void ControllerContext::reply(HttpReply reply) {
  if (!reply_) reply_ = std::move(reply);
}

std::optional<HttpReply> ControllerContext::takeReply() {
  // The exchange empties the slot, which a plain move would not, so replied() is false afterwards.
  return std::exchange(reply_, {});
}

std::string Controller::getString(std::string_view name) const {
  return queryText(context_.query(), name);
}

std::int64_t Controller::getInt64(std::string_view name) const {
  return queryInt64(context_.query(), name);
}

void Controller::serveJson(std::string body, ReplyOutcome outcome) {
  HttpReply reply{200, kJsonContentType, std::move(body), outcome};
  completeReply(reply);
  context_.reply(std::move(reply));
}

}  // namespace qel::api

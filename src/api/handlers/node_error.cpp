/*
 * Copies the first failed node call's code into the reply twice, as a header field and as a metric
 * label.
 */
#include "api/handlers/node_error.hpp"

#include <string>

#include "api/metrics/reply_labels.hpp"
#include "node/status_text.hpp"

namespace qel::api {

void markNodeError(HttpReply& reply, const node::CallRecord& record) {
  const auto failed = record.firstFailure();
  if (!failed) return;
  const std::string code = node::codeConstant(*failed);
  reply.headers.push_back({kNodeErrorField, code});
  reply.labels.push_back({metrics::kNodeErrorLabel, code});
}

}  // namespace qel::api

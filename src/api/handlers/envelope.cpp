/*
 * Builds the two fixed status parts that open a reply envelope.
 */
#include "api/handlers/envelope.hpp"

namespace qel::api {

Response successResponse() {
  return {kSuccessCode, std::string(kSuccessMsg)};
}
Response failureResponse() {
  return {kFailureCode, std::string(kFailureMsg)};
}

}  // namespace qel::api

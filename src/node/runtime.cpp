/*
 * Changes one abseil setting that holds for the whole process.
 */
#include "node/runtime.hpp"

#include <absl/synchronization/mutex.h>

namespace qel::node {

void setUpGrpcRuntime() {
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
}

}  // namespace qel::node

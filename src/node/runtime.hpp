#pragma once
// The gRPC runtime's process-wide settings, made once at start-up before
// the first channel.

namespace qel::node {

// Turns off abseil's mutex deadlock detection. Debian's abseil is built
// with it on: every lock and every mutex's end then goes through one global
// graph under a spin lock, a few microseconds of each node call shared by
// every thread. It only ever reports, and gRPC's own locks have their order.
void setUpGrpcRuntime();

}  // namespace qel::node

#pragma once
// Builds every process-wide table of the chain library: registers the
// secp256k1 signer under type 0 and the ed25519 signer under 1, builds the
// difficulty tables, and makes the line and structured loggers. The
// service's main calls it once at start-up, before any other thread runs;
// afterwards everything is read without locks. Further calls do nothing.

namespace qel::chain {

void setUpChainLibrary();

}  // namespace qel::chain

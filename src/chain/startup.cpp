/*
 * Registers the two signers, then calls the accessors of the difficulty tables and loggers just
 * for their side effect, dropping what they return.
 */
#include "chain/startup.hpp"

#include <sodium.h>

#include <memory>
#include <mutex>

#include "chain/difficulty.hpp"
#include "chain/ed25519_signer.hpp"
#include "chain/line_logger.hpp"
#include "chain/loggers.hpp"
#include "chain/secp256k1_signer.hpp"
#include "chain/sig_registry.hpp"
#include "chain/signature.hpp"

namespace qel::chain {

void setUpChainLibrary() {
  static std::once_flag once;
  // Besides running the body once, call_once makes a concurrent second caller wait for the first
  // to finish, so none returns while the tables are half built.
  std::call_once(once, [] {
    // A failure here shows again, as an error, at the first ed25519 use.
    [[maybe_unused]] const int sodium = sodium_init();
    RegisterSignature(SigTypeSecp256k1, std::make_shared<Secp256k1Signer>());
    RegisterSignature(SigTypeED25519, std::make_shared<ED25519Signer>());
    (void)difficulty::powLimit();
    (void)diffhash::odd_primes();
    (void)diffhash::residues();
    (void)diffhash::sieve_info();
    (void)InfoLogger();
    (void)WarnLogger();
    (void)ErrorLogger();
    (void)Logger();
    (void)SugarLogger();
  });
}

}  // namespace qel::chain

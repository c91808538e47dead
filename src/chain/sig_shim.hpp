#pragma once
// The interface of one signature scheme. Implementations keep no state and
// are safe to call from any thread. Private keys are passed as views and
// never copied into an error text.

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "crypto/wipe.hpp"

namespace qel::chain {

class SigShim {
 public:
  virtual ~SigShim() = default;

  // A new private key from the system's random source.
  virtual Result<crypto::SecretBytes> Generate() const = 0;
  // Signs the message as it is (no hashing first).
  virtual Result<Bytes> Sign(ByteView privateKey, ByteView message) const = 0;
  virtual Result<Bytes> ToPublic(ByteView privateKey) const = 0;
  // No error means valid.
  virtual Status Verify(ByteView signature, ByteView address, ByteView message) const = 0;
};

}  // namespace qel::chain

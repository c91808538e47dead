/*
 * Routes signing and verifying to the signer held for a signature type. One process-wide table is
 * shared by registration and lookup; signing stamps the type into its result, and verifying picks
 * the signer by that same field. A type must be registered before use, as an empty slot gives an
 * error.
 */
#include "chain/sig_registry.hpp"

#include <array>

#include <fmt/format.h>

namespace qel::chain {
namespace {

std::array<std::shared_ptr<const SigShim>, 256>& signers() {
  // Built on the first call, so the table exists even for a registration made during static
  // initialization.
  static std::array<std::shared_ptr<const SigShim>, 256> table;
  return table;
}

}  // namespace

void RegisterSignature(std::uint8_t type, std::shared_ptr<const SigShim> signer) {
  // The index is one byte, so it cannot run past the 256 slots.
  auto& slot = signers()[type];
  if (!slot) slot = std::move(signer);
}

const SigShim* registeredSigner(std::uint8_t type) {
  return signers()[type].get();
}

Result<Signature> Sign(std::uint8_t type, ByteView privateKey, ByteView message) {
  const SigShim* signer = registeredSigner(type);
  if (signer == nullptr)
    return Error(fmt::format("cannot sign message with signature of unsupported type:{}", type));
  auto data = signer->Sign(privateKey, message);
  if (!data) return data.error();
  return Signature{type, std::move(*data)};
}

Status Verify(const Signature* signature, ByteView address, ByteView message) {
  if (signature == nullptr) return Error("signature is nil");
  const SigShim* signer = registeredSigner(signature->SigType);
  if (signer == nullptr)
    return Error(fmt::format("cannot verify message with signature of unsupported type:{}",
                             signature->SigType));
  return signer->Verify(signature->Data, address, message);
}

}  // namespace qel::chain

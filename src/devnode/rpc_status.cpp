/*
 * Strips one optional prefix before checking the length, so 66 characters starting with "0x" pass.
 */
#include "devnode/rpc_status.hpp"

#include <algorithm>

#include "crypto/hex.hpp"

namespace qel::devnode {

Result<Hash32> parseHashText(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  // Exactly 64 digits decode to the 32 bytes that fill the hash.
  auto bytes = text.size() == 64 ? crypto::fromHex(text) : Result<Bytes>(Error(""));
  if (!bytes) return Error("invalid hash: want 64 hex digits");
  Hash32 out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace qel::devnode

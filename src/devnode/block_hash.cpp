/*
 * Writes a block into one byte string and hashes it with SHA-256. Numbers take eight bytes and
 * fields of varying size follow their length, so bytes cannot move from one field to the next and
 * give the same preimage.
 */
#include "devnode/block_hash.hpp"

#include "crypto/sha.hpp"

namespace qel::devnode {
namespace {

void putUint(Bytes& out, std::uint64_t value) {
  // Lowest byte first on every machine: 258 gives 02 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putBytes(Bytes& out, ByteView bytes) {
  putUint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

Hash32 blockHash(const chain::Block& block) {
  Bytes preimage;
  putBytes(preimage, asBytes("qel-devnode block"));
  putUint(preimage, block.Height);
  putBytes(preimage, block.PrevHash);
  putBytes(preimage, block.Root);
  putUint(preimage, block.Version);
  putUint(preimage, block.Timestamp);
  putBytes(preimage, block.Miner.raw());
  putUint(preimage, block.GasLimit);
  putUint(preimage, block.GasUsed);
  putUint(preimage, block.Transactions.size());
  for (const auto& tx : block.Transactions) {
    const Hash32 hash = tx.Hash();
    // A hash is always 32 bytes, so it needs no length in front.
    preimage.insert(preimage.end(), hash.begin(), hash.end());
    putBytes(preimage, tx.Signature.Serialize());
  }
  return crypto::sha256(preimage);
}

}  // namespace qel::devnode

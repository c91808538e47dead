#pragma once
// The state file of the development chain: the CBOR forms of all blocks,
// genesis first, one after the other. Written whole after every block into
// a temporary file beside it, flushed to disk, then renamed over the old
// one (and the directory flushed), so that a crash leaves either the old
// or the new file, never a torn one.

#include <filesystem>
#include <optional>
#include <vector>

#include "chain/block.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::devnode {

// Larger files are refused before they are read.
inline constexpr std::uintmax_t kMaxStateFileBytes = 1ull << 30;

// Errors "cannot write <path>: <reason>".
Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes);

// writeFileAtomically, after checking that the file will read back: error
// "the chain has outgrown the state file limit of 1 GiB".
Status writeStateFile(const std::filesystem::path& path, ByteView image);

// None when the file does not exist. Errors "cannot read <path>: <reason>",
// "<path> is larger than 1 GiB".
Result<std::optional<Bytes>> readStateFile(const std::filesystem::path& path);

// The blocks, read one after another to the end. Error "block <n>: <reader
// text>", or "block <n> ends early" for a torn tail.
Result<std::vector<chain::Block>> parseBlocks(ByteView bytes);

}  // namespace qel::devnode

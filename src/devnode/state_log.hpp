#pragma once
// What the ledger writes its changes through before they take effect: a
// log of entries (sealed blocks, and transactions accepted into the pending
// pool) with commit points. A change is refused when its entries cannot be
// written; a revert goes back to an earlier commit point.

#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::devnode {

enum class EntryKind : std::uint8_t {
  block = 'B',        // a sealed block's CBOR
  transaction = 'T',  // a pending transaction's CBOR (FinishedTransaction)
};

struct StateEntry {
  EntryKind kind = EntryKind::block;
  Bytes payload;
  bool operator==(const StateEntry&) const = default;
};

// Where the log stood after a commit: what a later rewind returns to.
struct CommitPoint {
  std::uint64_t length = 0;  // bytes of entries
  std::uint64_t blocks = 0;  // block entries among them
  Hash32 digest{};           // of every entry so far, chained
  bool operator==(const CommitPoint&) const = default;
};

class StateLog {
 public:
  virtual ~StateLog() = default;
  // Durable when it returns success; nothing committed on failure.
  virtual Status append(std::span<const StateEntry> entries) = 0;
  virtual CommitPoint mark() const = 0;
  // Commits an earlier point of this log again, dropping what came after.
  virtual Status rewind(const CommitPoint& point) = 0;
};

}  // namespace qel::devnode

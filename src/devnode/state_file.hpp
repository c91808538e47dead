#pragma once
// The state file of the development chain: a header of two commit slots,
// then entries (state_log.hpp) appended one after the other. Each entry is
// its kind byte, its length (4 bytes, little-endian) and its payload; the
// first is the genesis block.
//
// A commit slot (128 bytes) holds the magic "QELSTAT1", a sequence number,
// the committed length of the entries, their block count, the chained
// digest of the entries (d' = SHA-256(d || entry), from 32 zero bytes) and
// a SHA-256 of the slot itself. An append writes the entries after the
// committed ones and flushes them to disk, then writes the next commit into
// the older slot and flushes it: a crash at any moment leaves the last
// commit whole, and bytes after the committed length (a torn append) are
// ignored and later overwritten. Reading takes the valid slot with the
// highest sequence; a file that holds less than it names is refused, so a
// file cut short is never read as a shorter chain. When one slot is damaged
// and entries lie beyond what the other names, the damaged one may have
// been the newest commit: the file is refused, naming the bytes that the
// older commit would drop, unless the older state is asked for
// (StateRecovery::keepOlderCommit; the dropped bytes are overwritten by the
// next change).

#include <filesystem>
#include <memory>
#include <vector>

#include "common/file_descriptor.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "devnode/state_log.hpp"

namespace qel::devnode {

// Larger files are refused before they are read, and never written.
inline constexpr std::uintmax_t kMaxStateFileBytes = 1ull << 30;
inline constexpr std::size_t kStateHeaderBytes = 256;

// Errors "cannot write <path>: <reason>".
Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes);

// The bytes of a new state file holding `entries`.
Bytes encodeStateFile(std::span<const StateEntry> entries);

// The committed entries of a state file's bytes, and where they end.
// Errors: "the file is empty: it is not a state file (delete it to start a
// new chain)", "it is not a qel-devnode state file of this version, or its
// header is damaged (delete it to start a new chain)", "it is cut short: its commit names <n>
// blocks in <m> bytes of entries, the file holds <k>", "it is damaged: its entries do not match
// their checksum", "it is damaged: entry <n> ...", "its newest commit slot
// is damaged: the older one names <n> blocks in <m> bytes of entries, and
// the <k> bytes from offset <o> to the end of the file would be dropped
// (start with --recover to keep the older state)".
enum class StateRecovery { refuseDamage, keepOlderCommit };
struct StateImage {
  std::vector<StateEntry> entries;
  CommitPoint point;
  std::uint64_t sequence = 0;
  // Bytes after the older commit, dropped by keepOlderCommit.
  std::uint64_t dropped = 0;
};
Result<StateImage> readStateImage(ByteView file,
                                  StateRecovery recovery = StateRecovery::refuseDamage);

class StateFile final : public StateLog {
 public:
  struct Opened {
    std::unique_ptr<StateFile> file;
    std::vector<StateEntry> entries;  // committed, in order
    bool created = false;
    std::uint64_t dropped = 0;  // StateImage::dropped
  };
  // Opens the file and reads its committed entries, or, when it does not
  // exist, creates it holding `first` alone. The file stays locked (flock)
  // while the StateFile lives: one node per file. Errors "cannot read
  // <path>: <reason>", "<path> is larger than 1 GiB", "<path>:
  // <readStateImage text>", "cannot write <path>: <reason>", "<path> is
  // locked by process <pid>: another qel-devnode uses this state file"
  // ("by another process" when the holder cannot be told).
  static Result<Opened> open(const std::filesystem::path& path, const StateEntry& first,
                             StateRecovery recovery = StateRecovery::refuseDamage);
  ~StateFile() override;
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Errors "cannot write <path>: <reason>", "the chain has outgrown the
  // state file limit of 1 GiB", and after a commit that could not be
  // written "<path> could not be committed: restart qel-devnode" for every
  // later change (the file still holds the last whole commit).
  Status append(std::span<const StateEntry> entries) override;
  CommitPoint mark() const override { return committed_; }
  Status rewind(const CommitPoint& point) override;

 private:
  StateFile(std::filesystem::path path, FileDescriptor fd, CommitPoint committed,
            std::uint64_t sequence)
      : path_(std::move(path)), fd_(std::move(fd)), committed_(committed), sequence_(sequence) {}
  Status commit(const CommitPoint& point);

  std::filesystem::path path_;
  FileDescriptor fd_;
  CommitPoint committed_;
  std::uint64_t sequence_;
  bool broken_ = false;
};

}  // namespace qel::devnode

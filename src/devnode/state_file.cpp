/*
 * Keeps a chain's entries in one locked file and makes each change take effect through a single
 * slot write. Entries are framed and hashed into a running commit point, which is encoded into one
 * of two slots chosen by the parity of its sequence number. Opening locks the file before reading
 * it, picks the newest valid slot, then replays the framed entries and compares the result with
 * that slot. Changes write and flush entries first and the slot second; a failed slot write blocks
 * all later changes on that object.
 */
#include "devnode/state_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "crypto/sha.hpp"

namespace qel::devnode {
namespace {

constexpr std::string_view kMagic = "QELSTAT1";
// Two slots fill the 256-byte header exactly; the bytes of a slot after its checksum are zero
// padding.
constexpr std::size_t kSlotBytes = 128;
// Comes to 64, which is also the offset of the slot's own checksum, so that occupies bytes 64 to
// 95.
constexpr std::size_t kSlotCheckedBytes = 8 + 8 + 8 + 8 + 32;  // magic .. digest
constexpr std::size_t kEntryHeadBytes = 5;                     // kind, length

// Reads errno, so it has to be called before any cleanup that could change it.
Error failure(std::string_view what, const std::filesystem::path& path) {
  return Error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

bool writeAll(const FileDescriptor& fd, ByteView bytes, off_t offset) {
  return fd.writeAllAt(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       offset);
}

// Little-endian whatever the host's byte order: 258 is stored as 02 01 followed by six zero bytes.
void putU64(Bytes& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads the first eight bytes and ignores the rest, so callers may pass an open-ended subspan but
// need at least eight bytes in it.
std::uint64_t getU64(ByteView bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// A payload of 3 bytes becomes 8: the kind, 03 00 00 00, then the payload. These exact bytes are
// both stored and hashed.
Bytes frame(const StateEntry& entry) {
  Bytes out;
  out.reserve(kEntryHeadBytes + entry.payload.size());
  out.push_back(static_cast<std::uint8_t>(entry.kind));
  const auto size = static_cast<std::uint32_t>(entry.payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  out.insert(out.end(), entry.payload.begin(), entry.payload.end());
  return out;
}

// Hashing the previous digest with the new entry makes the result depend on every entry and their
// order, while an append needs only the last digest and not the earlier entries.
Hash32 chained(const Hash32& digest, ByteView framed) {
  Bytes preimage(digest.begin(), digest.end());
  preimage.insert(preimage.end(), framed.begin(), framed.end());
  return crypto::sha256(preimage);
}

// The framed entries, and the commit point after them.
Bytes frameAll(std::span<const StateEntry> entries, CommitPoint& point) {
  Bytes out;
  for (const auto& entry : entries) {
    const Bytes framed = frame(entry);
    // The point is advanced in place from whatever the caller passes: a default one for a new
    // file, the committed one for an append.
    point.digest = chained(point.digest, framed);
    point.length += framed.size();
    // The comparison adds 1 for a block and 0 for a transaction; length counts both.
    point.blocks += entry.kind == EntryKind::block;
    out.insert(out.end(), framed.begin(), framed.end());
  }
  return out;
}

Bytes encodeSlot(const CommitPoint& point, std::uint64_t sequence) {
  Bytes slot(kMagic.begin(), kMagic.end());
  putU64(slot, sequence);
  putU64(slot, point.length);
  putU64(slot, point.blocks);
  slot.insert(slot.end(), point.digest.begin(), point.digest.end());
  // Taken while the slot holds just its first 64 bytes, so the checksum covers neither itself nor
  // the padding.
  const Hash32 check = crypto::sha256(slot);
  slot.insert(slot.end(), check.begin(), check.end());
  slot.resize(kSlotBytes, 0);
  return slot;
}

struct Slot {
  CommitPoint point;
  std::uint64_t sequence = 0;
};

// Needs a full slot, as the length is not checked here. Nothing is returned when the magic or the
// checksum differs, which is how a half-written slot is recognised.
std::optional<Slot> decodeSlot(ByteView slot) {
  if (!std::equal(kMagic.begin(), kMagic.end(), slot.begin())) return std::nullopt;
  const Hash32 check = crypto::sha256(slot.first(kSlotCheckedBytes));
  if (!std::equal(check.begin(), check.end(), slot.begin() + kSlotCheckedBytes))
    return std::nullopt;
  Slot out;
  out.sequence = getU64(slot.subspan(8));
  out.point.length = getU64(slot.subspan(16));
  out.point.blocks = getU64(slot.subspan(24));
  std::copy_n(slot.begin() + 32, 32, out.point.digest.begin());
  return out;
}

// Separates a slot that was never written from one that was written and no longer reads.
bool allZero(ByteView slot) {
  return std::all_of(slot.begin(), slot.end(), [](std::uint8_t b) { return b == 0; });
}

// Consecutive sequences alternate: 7 lands at offset 128, 8 at offset 0. The next commit therefore
// never overwrites the slot of the current one.
off_t slotOffset(std::uint64_t sequence) {
  return static_cast<off_t>((sequence % 2) * kSlotBytes);
}

Result<Bytes> readWhole(const std::filesystem::path& path, const FileDescriptor& fd) {
  Bytes bytes;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure("cannot read", path);
    if (got == 0) break;
    // Checked before the chunk is added, so the buffer never grows past the limit even if the file
    // is growing.
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxStateFileBytes)
      return Error(path.string() + " is larger than 1 GiB");
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

// Makes a name just given to a file in the directory of `path` durable.
Status syncDirectoryOf(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  // A bare file name has no parent path; its directory is the current one.
  if (directory.empty()) directory = ".";
  // Flushing a file does not by itself make its directory entry durable, so the directory is
  // flushed too.
  const FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || ::fsync(dir.get()) != 0) return failure("cannot write", directory);
  return okStatus();
}

// The process that holds a lock on the file of `fd`, from /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"); 0 when unknown.
long lockHolder(const FileDescriptor& fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return 0;
  char file[64];
  // Builds the same form as the sixth field of a lock line: device numbers in hex, inode in
  // decimal.
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, inode;
    long pid = 0;
    if (!(fields >> number >> kind) || kind == "->") continue;  // "->": a waiter
    if (fields >> advisory >> mode >> pid >> inode && kind == "FLOCK" && inode == file) return pid;
  }
  return 0;
}

// Takes the file's lock for the life of `fd`: one node per state file.
Status lockStateFile(const std::filesystem::path& path, const FileDescriptor& fd) {
  // Non-blocking, so a second node gets an error at once instead of waiting for the first to exit.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return failure("cannot lock", path);
    // Used for the message alone; the refusal stands even if the holder cannot be found.
    const long holder = lockHolder(fd);
    return Error(path.string() + " is locked by " +
                 (holder > 0 ? "process " + std::to_string(holder) : "another process") +
                 ": another qel-devnode uses this state file");
  }
  return okStatus();
}

// Whether `fd` is still the file at `path` (a node that created the file
// meanwhile has renamed its own over it).
bool stillAt(const std::filesystem::path& path, const FileDescriptor& fd) {
  // Device and inode together identify a file, so equal pairs mean the name still leads to the
  // locked one.
  struct stat held {};
  struct stat named {};
  return ::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes) {
  // The temporary file sits beside the target, since a rename cannot cross file systems.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid()) return failure("cannot write", temporary);
    // The content is flushed before the rename; otherwise a crash could leave the final name on
    // incomplete data.
    if (!writeAll(file, bytes, 0) || ::fsync(file.get()) != 0 || !file.close()) {
      // Built before the unlink, which could overwrite errno.
      Error error = failure("cannot write", temporary);
      ::unlink(temporary.c_str());
      return error;
    }
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Error error = failure("cannot write", path);
    ::unlink(temporary.c_str());
    return error;
  }
  return syncDirectoryOf(path);
}

Bytes encodeStateFile(std::span<const StateEntry> entries) {
  CommitPoint point;
  const Bytes framed = frameAll(entries, point);
  // Sequence 0 belongs in the first slot, so the first append commits sequence 1 into the second.
  Bytes file = encodeSlot(point, 0);
  file.resize(kStateHeaderBytes, 0);  // the second slot stays empty
  file.insert(file.end(), framed.begin(), framed.end());
  return file;
}

Result<StateImage> readStateImage(ByteView file, StateRecovery recovery) {
  if (file.empty())
    return Error("the file is empty: it is not a state file (delete it to start a new chain)");
  std::optional<Slot> best;
  // A slot that does not read, and is not the second slot of a file that
  // has had its first commit only (all zeros): it may have held the newest.
  bool damagedSlot = false;
  bool zeroSlot = false;
  if (file.size() >= kStateHeaderBytes) {
    for (std::size_t i = 0; i < 2; ++i) {
      const ByteView bytes = file.subspan(i * kSlotBytes, kSlotBytes);
      auto slot = decodeSlot(bytes);
      // The conditional picks which flag to set: an all-zero slot may be normal, any other
      // unreadable one counts as damage.
      if (!slot) (allZero(bytes) ? zeroSlot : damagedSlot) = true;
      if (slot && (!best || slot->sequence > best->sequence)) best = slot;
    }
  }
  if (!best)
    return Error(
        "it is not a qel-devnode state file of this version, or its header is damaged (delete it "
        "to start a new chain)");
  // Zeros are expected only beside sequence 0. Beside sequence 3, for instance, the other slot
  // must already have held sequence 2, so zeros there mean it was lost.
  damagedSlot = damagedSlot || (zeroSlot && best->sequence > 0);
  const ByteView data = file.subspan(kStateHeaderBytes);
  if (best->point.length > data.size())
    return Error("it is cut short: its commit names " + std::to_string(best->point.blocks) +
                 " blocks in " + std::to_string(best->point.length) +
                 " bytes of entries, the file holds " + std::to_string(data.size()));
  StateImage image;
  // Cannot wrap, because a longer committed length was refused above. With both slots sound, extra
  // bytes are just an unfinished append and are passed over.
  const std::uint64_t beyond = data.size() - best->point.length;
  if (damagedSlot && beyond > 0) {
    if (recovery != StateRecovery::keepOlderCommit)
      return Error("its newest commit slot is damaged: the older one names " +
                   std::to_string(best->point.blocks) + " blocks in " +
                   std::to_string(best->point.length) + " bytes of entries, and the " +
                   std::to_string(beyond) + " bytes from offset " +
                   std::to_string(kStateHeaderBytes + best->point.length) +
                   " to the end of the file would be dropped (start with --recover to keep the "
                   "older state)");
    image.dropped = beyond;
  }
  image.sequence = best->sequence;
  ByteView rest = data.first(best->point.length);
  while (!rest.empty()) {
    const std::string n = std::to_string(image.entries.size());
    if (rest.size() < kEntryHeadBytes) return Error("it is damaged: entry " + n + " ends early");
    const auto kind = static_cast<EntryKind>(rest[0]);
    if (kind != EntryKind::block && kind != EntryKind::transaction)
      return Error("it is damaged: entry " + n + " is of unknown kind " + std::to_string(rest[0]));
    const std::uint32_t size = std::uint32_t{rest[1]} | std::uint32_t{rest[2]} << 8 |
                               std::uint32_t{rest[3]} << 16 | std::uint32_t{rest[4]} << 24;
    // Subtracting the head, already known to fit, avoids adding to a size read from the file.
    if (rest.size() - kEntryHeadBytes < size)
      return Error("it is damaged: entry " + n + " ends early");
    const ByteView framed = rest.first(kEntryHeadBytes + size);
    // The point is rebuilt from the entries themselves, so the comparison after the loop tests the
    // slot against the data.
    image.point.digest = chained(image.point.digest, framed);
    image.point.length += framed.size();
    image.point.blocks += kind == EntryKind::block;
    image.entries.push_back(
        StateEntry{kind, Bytes(framed.begin() + kEntryHeadBytes, framed.end())});
    rest = rest.subspan(framed.size());
  }
  if (image.point != best->point)
    return Error("it is damaged: its entries do not match their checksum");
  return image;
}

Result<StateFile::Opened> StateFile::open(const std::filesystem::path& path,
                                          const StateEntry& first, StateRecovery recovery) {
  // Each retry starts from a fresh open and drops the previous descriptor, and its lock with it.
  for (;;) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    bool created = false;
    if (!fd.valid()) {
      // Only a missing file leads to creation; a file that exists but cannot be opened must not be
      // treated as a new chain.
      if (errno != ENOENT) return failure("cannot read", path);
      // A node that finds the file locked refuses before it writes anything,
      // so the new file is written beside the path and renamed into place
      // only once this node holds its lock.
      std::filesystem::path fresh = path;
      // The process id keeps two nodes that start together from writing the same file.
      fresh += ".new." + std::to_string(::getpid());
      const StateEntry entries[] = {first};
      QEL_TRY(writeFileAtomically(fresh, encodeStateFile(entries)));
      fd.reset(::open(fresh.c_str(), O_RDWR | O_CLOEXEC));
      if (!fd.valid()) return failure("cannot read", fresh);
      // The lock belongs to the file, not its name, so it already holds when the link below makes
      // the file visible at the path. Unlike a rename, the link fails if the name is taken.
      QEL_TRY(lockStateFile(path, fd));
      // Another node may have made the file meanwhile: its file wins.
      if (::link(fresh.c_str(), path.c_str()) != 0) {
        // Saved because the unlink may change errno, which both the retry test and the message
        // need.
        const int error = errno;
        ::unlink(fresh.c_str());
        if (error == EEXIST) continue;
        errno = error;
        return failure("cannot write", path);
      }
      ::unlink(fresh.c_str());
      QEL_TRY(syncDirectoryOf(path));
      created = true;
    } else {
      QEL_TRY(lockStateFile(path, fd));
      // The name may have moved to another file between the open and the lock; a lock on the old
      // one would protect nothing.
      if (!stillAt(path, fd)) continue;
    }
    if (created) {
      CommitPoint point;
      const StateEntry entries[] = {first};
      // Recomputes the point that the file was encoded with, so the object starts in step with
      // slot sequence 0 without reading it back.
      frameAll(entries, point);
      return Opened{
          std::unique_ptr<StateFile>(new StateFile(path, std::move(fd), point, 0)), {first}, true};
    }
    // Read only once the lock is held, so another node cannot commit halfway through.
    auto bytes = readWhole(path, fd);
    if (!bytes) return bytes.error();
    auto image = readStateImage(*bytes, recovery);
    if (!image) return Error(path.string() + ": " + image.error().text());
    auto file = std::unique_ptr<StateFile>(
        new StateFile(path, std::move(fd), image->point, image->sequence));
    return Opened{std::move(file), std::move(image->entries), false, image->dropped};
  }
}

StateFile::~StateFile() = default;

Status StateFile::append(std::span<const StateEntry> entries) {
  if (broken_) return Error(path_.string() + " could not be committed: restart qel-devnode");
  // Works on a copy; the committed point moves only when commit succeeds, so a failed entry write
  // can be followed by another append.
  CommitPoint next = committed_;
  const Bytes framed = frameAll(entries, next);
  if (kStateHeaderBytes + next.length > kMaxStateFileBytes)
    return Error("the chain has outgrown the state file limit of 1 GiB");
  // Starts right after the committed entries, over any leftovers. With 100 bytes committed, an
  // 8-byte entry goes to offset 356 and the next length is 108.
  const auto offset = static_cast<off_t>(kStateHeaderBytes + committed_.length);
  // Nothing is committed yet: a failure here leaves the file as it was.
  if (!writeAll(fd_, framed, offset) || ::fdatasync(fd_.get()) != 0)
    return failure("cannot write", path_);
  // Comes after the flush above, so a slot never names entries that may not be on disk yet.
  return commit(next);
}

Status StateFile::rewind(const CommitPoint& point) {
  if (broken_) return Error(path_.string() + " could not be committed: restart qel-devnode");
  // The shorter commit must be durable before the cut; the other way round, a crash could leave a
  // slot naming bytes already removed. The point is written unverified, so it has to be one that
  // mark() gave for this chain.
  QEL_TRY(commit(point));
  // Tidiness only: what lies after the committed length is never read.
  [[maybe_unused]] const int cut =
      ::ftruncate(fd_.get(), static_cast<off_t>(kStateHeaderBytes + point.length));
  return okStatus();
}

Status StateFile::commit(const CommitPoint& point) {
  // The new number is higher than the current one, so a reader prefers this slot as soon as it is
  // whole, even when a rewind makes the chain shorter.
  const Bytes slot = encodeSlot(point, sequence_ + 1);
  if (!writeAll(fd_, slot, slotOffset(sequence_ + 1)) || ::fdatasync(fd_.get()) != 0) {
    // Whether the new commit reached the disk is unknown: no later change
    // may be acknowledged on top of it.
    broken_ = true;
    return failure("cannot write", path_);
  }
  // Memory follows the disk: sequence and point change together, after the flush has succeeded.
  ++sequence_;
  committed_ = point;
  return okStatus();
}

}  // namespace qel::devnode

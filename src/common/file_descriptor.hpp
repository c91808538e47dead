#pragma once
// An owned file descriptor: closed when its owner goes, moved but never
// copied; and writes that put every byte down, across short writes and
// interrupted calls.

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace qel {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() noexcept;
  // Closes the one held (its error ignored) and takes `fd`.
  void reset(int fd = -1) noexcept;
  // Closes now; false, with errno set, when the close reports an error (a
  // late write error of some file systems shows only here).
  bool close() noexcept;

  // Writes all of `bytes`, at the file's position (or its end with
  // O_APPEND). False, with errno set, when a write fails: EIO for a write
  // that puts nothing down. `written`, when given, gets the bytes that were
  // put down, also when it fails part way.
  bool writeAll(std::string_view bytes, std::size_t* written = nullptr) const;
  // The same at `offset`, leaving the file's position alone.
  bool writeAllAt(std::string_view bytes, off_t offset) const;

 private:
  int fd_ = -1;
};

}  // namespace qel

/*
 * Each path that gives up a descriptor first swaps another value into fd_, so the object never
 * still holds a number it has closed or handed over. Both writers share one retry loop and differ
 * in the call they pass it: write relies on the file's position, pwrite computes its own from the
 * bytes done. Failures come back as false with errno set.
 */
#include "common/file_descriptor.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qel {
namespace {

// Calls `writeOnce(data, size, done)` (the bytes put down, or -1 with errno
// set) for the rest of `bytes` until all are down; an interrupted call is
// made again.
template <class WriteOnce>
bool writeEvery(std::string_view bytes, std::size_t* written, WriteOnce writeOnce) {
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t put = writeOnce(bytes.data() + done, bytes.size() - done, done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A call that returns 0 sets no errno, and retrying it could loop forever.
      if (put == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (written != nullptr) *written = done;
  return ok;
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int FileDescriptor::release() noexcept {
  return std::exchange(fd_, -1);
}

void FileDescriptor::reset(int fd) noexcept {
  const int old = std::exchange(fd_, fd);
  // Given the number already held, closing it would leave fd_ naming a closed descriptor.
  if (old >= 0 && old != fd) ::close(old);
}

bool FileDescriptor::close() noexcept {
  // Emptied even if the close fails: the number may already belong to another file, which a second
  // close would hit.
  const int old = std::exchange(fd_, -1);
  if (old < 0) {
    errno = EBADF;
    return false;
  }
  return ::close(old) == 0;
}

bool FileDescriptor::writeAll(std::string_view bytes, std::size_t* written) const {
  return writeEvery(bytes, written, [this](const char* data, std::size_t size, std::size_t) {
    return ::write(fd_, data, size);
  });
}

bool FileDescriptor::writeAllAt(std::string_view bytes, off_t offset) const {
  return writeEvery(bytes, nullptr,
                    [this, offset](const char* data, std::size_t size, std::size_t done) {
                      // After 3 of 10 bytes at offset 100, the next call writes 7 at 103.
                      return ::pwrite(fd_, data, size, offset + static_cast<off_t>(done));
                    });
}

}  // namespace qel

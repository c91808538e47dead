#include "devnode/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "chain/byte_source.hpp"

namespace qel::devnode {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error a late write may leave.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

Error failure(std::string_view what, const std::filesystem::path& path) {
  return Error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

bool writeAll(int fd, ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) return failure("cannot write", temporary);
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close()) {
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
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return failure("cannot write", directory);
  return okStatus();
}

Status writeStateFile(const std::filesystem::path& path, ByteView image) {
  if (image.size() > kMaxStateFileBytes)
    return Error("the chain has outgrown the state file limit of 1 GiB");
  return writeFileAtomically(path, image);
}

Result<std::optional<Bytes>> readStateFile(const std::filesystem::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<Bytes>();
    return failure("cannot read", path);
  }
  Bytes bytes;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure("cannot read", path);
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxStateFileBytes)
      return Error(path.string() + " is larger than 1 GiB");
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return std::optional<Bytes>(std::move(bytes));
}

Result<std::vector<chain::Block>> parseBlocks(ByteView bytes) {
  std::vector<chain::Block> blocks;
  chain::ByteSource source(bytes);
  while (!source.empty()) {
    chain::Block block;
    if (auto read = block.UnmarshalCBOR(source); !read) {
      const std::string n = std::to_string(blocks.size());
      if (read.error().text() == chain::kEndOfInput) return Error("block " + n + " ends early");
      return Error("block " + n + ": " + read.error().text());
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace qel::devnode

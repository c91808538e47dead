/*
 * Checks, on real pipes and a temporary file, who closes a descriptor after a move, release, reset
 * or close, and that the write loops put down whole buffers or report how far they got. Signal
 * handlers and the interval timer belong to the whole process, so the tests that change them put
 * them back before they end.
 */
#include "common/file_descriptor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace qel {
namespace {

// The kernel may hand out a closed number again, so this is meaningful only before anything else
// is opened.
bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

struct Pipe {
  Pipe() {
    int fds[2];
    // EXPECT, since ASSERT returns from the function and does not compile in a constructor.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
  }
  FileDescriptor readEnd;
  FileDescriptor writeEnd;
};

// Returns at end of file, which a pipe reaches only once its write end is closed.
std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // The timer's signal may land on the reading thread as well.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

TEST(FileDescriptor, ClosesWhatItHoldsWhenItGoesOrIsReset) {
  Pipe pipe;
  const int readFd = pipe.readEnd.get();
  {
    FileDescriptor moved(std::move(pipe.readEnd));
    EXPECT_FALSE(pipe.readEnd.valid());
    EXPECT_EQ(moved.get(), readFd);
    EXPECT_TRUE(isOpen(readFd));
  }
  EXPECT_FALSE(isOpen(readFd));

  const int writeFd = pipe.writeEnd.get();
  FileDescriptor other;
  other = std::move(pipe.writeEnd);
  EXPECT_TRUE(isOpen(writeFd));
  other.reset();
  EXPECT_FALSE(isOpen(writeFd));
}

TEST(FileDescriptor, ReleaseKeepsTheDescriptorOpenAndCloseReportsItsOutcome) {
  Pipe pipe;
  const int fd = pipe.readEnd.release();
  EXPECT_FALSE(pipe.readEnd.valid());
  EXPECT_TRUE(isOpen(fd));
  FileDescriptor owned(fd);
  EXPECT_TRUE(owned.close());
  EXPECT_FALSE(isOpen(fd));
  // The first close leaves the object empty, so a second one fails with EBADF.
  EXPECT_FALSE(owned.close());
  EXPECT_EQ(errno, EBADF);
}

// A writer blocked on a full pipe is interrupted by a signal without
// SA_RESTART: write() returns short, or -1 with EINTR. Every byte still
// arrives, once, in order.
TEST(FileDescriptor, WriteAllPutsEveryByteDownAcrossInterruptsAndShortWrites) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the blocked write is interrupted
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  // First signal after 1000 microseconds, then one every 1000.
  itimerval every{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

  Pipe pipe;
  // 4 MiB is far more than a pipe holds by default. The pattern repeats every 251 bytes, out of
  // step with power-of-two chunks, so a lost or doubled chunk shows up.
  std::string bytes(4 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  std::string received;
  std::thread reader([&] {
    // Slow at first, so that the writer blocks on a full pipe and is interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    received = readAll(pipe.readEnd.get());
  });
  std::size_t written = 0;
  const bool ok = pipe.writeEnd.writeAll(bytes, &written);
  // Must come before join: the reader waits for end of file and would never finish.
  pipe.writeEnd.reset();
  reader.join();

  // The timer stops before the old handler returns, because SIGALRM by default ends the process.
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);

  EXPECT_TRUE(ok);
  EXPECT_EQ(written, bytes.size());
  // EXPECT_EQ would print megabytes on failure.
  EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

TEST(FileDescriptor, WriteAllAtWritesAtTheOffsetAndLeavesThePositionAlone) {
  // An array, because mkstemp writes the final name over the X characters.
  char name[] = "/tmp/qel-fd-XXXXXX";
  FileDescriptor file(::mkstemp(name));
  ASSERT_TRUE(file.valid());
  ::unlink(name);
  ASSERT_TRUE(file.writeAll("0123456789"));
  ASSERT_TRUE(file.writeAllAt("ab", 3));
  // The position is still 10 after the write at offset 3, so "XY" lands behind the "9".
  ASSERT_TRUE(file.writeAll("XY"));
  std::string contents(12, '\0');
  ASSERT_EQ(::pread(file.get(), contents.data(), contents.size(), 0), 12);
  EXPECT_EQ(contents, "012ab56789XY");
}

TEST(FileDescriptor, WriteAllFailsWithTheWritesErrorAndCountsWhatWentDown) {
  Pipe pipe;
  pipe.readEnd.reset();
  struct sigaction ignore {};
  struct sigaction previous {};
  // By default SIGPIPE would end the process before write could return EPIPE.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  // A value other than 0 shows that writeAll sets the count even when nothing was written.
  std::size_t written = 99;
  errno = 0;
  EXPECT_FALSE(pipe.writeEnd.writeAll("lost", &written));
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(written, 0u);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace qel

/*
 * Runs HTTP exchanges over plain TCP sockets to the loopback address, so that a test decides which
 * bytes go out, how fast, and how the connection ends. Each exchange makes its own connection,
 * fills a RawOutcome as it goes and closes the socket before returning. A failed connection
 * returns early with `connected` false. Sockets are blocking, so reads wait in poll first, which
 * is what keeps them within a time bound.
 */
#include "raw_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace qel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

int connectLocal(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection for one exchange; `out` tells whether it was made.
int open(std::uint16_t port, RawOutcome& out) {
  const int fd = connectLocal(port);
  out.connected = fd >= 0;
  return fd;
}

// Reads what is there within `wait`; false once the server has closed.
bool readSome(int fd, std::chrono::milliseconds wait, RawOutcome& out) {
  pollfd readable{fd, POLLIN, 0};
  const int ready = ::poll(&readable, 1, static_cast<int>(wait.count()));
  // A timeout is no close: the caller's own deadline decides when to give up.
  if (ready <= 0) return true;
  char buffer[65536];
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // Zero is an orderly close, a negative result an error such as a reset; both count as closed.
  if (got <= 0) {
    out.closed = true;
    return false;
  }
  out.received.append(buffer, static_cast<std::size_t>(got));
  return true;
}

void readUntilClosed(int fd, Clock::time_point until, RawOutcome& out) {
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    // The cast drops fractions, so 0.4 ms left would become 0 and poll would return at once,
    // spinning until the deadline.
    if (!readSome(fd, std::max(left, std::chrono::milliseconds(1)), out)) return;
  }
}

// One byte or more; false when the server no longer takes them.
bool sendAll(int fd, std::string_view bytes, std::size_t& sent) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // process.
    const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // Added piece by piece, so a send that fails midway still reports what the kernel took.
    sent += static_cast<std::size_t>(put);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

int RawOutcome::status() const {
  // "HTTP/1.1 200 OK"
  if (received.size() < 12 || received.compare(0, 5, "HTTP/") != 0) return 0;
  const std::size_t space = received.find(' ');
  // In "HTTP/1.1 200 OK" the space is at 8, so the digits at 9 to 11 need 12 bytes.
  if (space == std::string::npos || space + 4 > received.size()) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (received[i] < '0' || received[i] > '9') return 0;
    status = status * 10 + (received[i] - '0');
  }
  return status;
}

// Everything after the first blank line, as received: chunk framing stays in.
std::string RawOutcome::body() const {
  const std::size_t end = received.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : received.substr(end + 4);
}

RawOutcome rawExchange(std::uint16_t port, std::string_view bytes,
                       std::chrono::milliseconds bound) {
  RawOutcome out;
  const int fd = open(port, out);
  if (fd < 0) return out;
  const auto until = Clock::now() + bound;
  std::atomic<std::size_t> sent{0};
  // Sends beside the reading, so a server that answers before taking all the bytes cannot leave
  // both sides blocked on full buffers.
  std::thread sender([&] {
    std::size_t count = 0;
    sendAll(fd, bytes, count);
    sent = count;
  });
  readUntilClosed(fd, until, out);
  ::shutdown(fd, SHUT_RDWR);  // ends a send that the server no longer reads
  // Joined before the close, so the sender never uses a closed descriptor, and before `sent` is
  // read, since the count is stored only when sending ends.
  sender.join();
  ::close(fd);
  out.sent = sent;
  return out;
}

RawOutcome abandon(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds wait) {
  RawOutcome out;
  const int fd = open(port, out);
  if (fd < 0) return out;
  const auto until = Clock::now() + wait;
  if (sendAll(fd, bytes, out.sent)) readUntilClosed(fd, until, out);
  // Linger on with zero seconds makes close reset the connection instead of ending it in order.
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return out;
}

RawOutcome trickle(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds pause,
                   std::chrono::milliseconds bound) {
  RawOutcome out;
  const int fd = open(port, out);
  if (fd < 0) return out;
  const auto until = Clock::now() + bound;
  for (std::size_t i = 0; i < bytes.size() && Clock::now() < until; ++i) {
    if (!sendAll(fd, bytes.substr(i, 1), out.sent)) {
      out.closed = true;
      break;
    }
    // The pause is the wait for a reply: a silent server gets one byte per `pause`, while arriving
    // data cuts that pause short.
    if (!readSome(fd, pause, out)) break;
  }
  if (!out.closed) readUntilClosed(fd, until, out);
  ::close(fd);
  return out;
}

}  // namespace qel::e2e

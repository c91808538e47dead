#pragma once
// A client that speaks bytes instead of HTTP: it sends what a test gives,
// as fast as the socket takes it or a byte at a time, and reports what came
// back and how the connection ended. For requests no HTTP library would
// send (NUL bytes, broken escapes, a megabyte of URL, a trickle).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::e2e {

struct RawOutcome {
  bool connected = false;
  std::string received;  // everything the server sent
  bool closed = false;   // the server closed or reset the connection
  std::size_t sent = 0;  // bytes the server took before it closed

  // The status of the first reply ("HTTP/1.1 414 ..." gives 414); 0 when none.
  int status() const;
  // The body of the first reply (after the blank line); empty when none.
  std::string body() const;
};

// Sends `bytes` on a fresh connection to 127.0.0.1:`port` (from a thread of
// its own, so that a server that stops reading cannot block the test),
// then reads until the server closes or `bound` passes.
RawOutcome rawExchange(std::uint16_t port, std::string_view bytes,
                       std::chrono::milliseconds bound = std::chrono::seconds(30));

// Sends `bytes` (a request that fits in the socket's buffer) on a fresh
// connection, reads what comes back for `wait`, and resets the connection:
// a client that gives up. (One that closes in order has only ended its
// input as far as the server can tell, and may still read.)
RawOutcome abandon(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds wait);

// Sends `bytes` one at a time, `pause` apart, and stops when the server
// closes, when everything is sent and answered, or when `bound` passes.
RawOutcome trickle(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds pause,
                   std::chrono::milliseconds bound);

}  // namespace qel::e2e

#pragma once
// gRPC's message framing on an HTTP/2 stream: each message is a 1-byte
// compressed flag, a 4-byte big-endian length and the message bytes. The
// reader takes the stream's DATA as it comes, in pieces of any size, and
// refuses what a unary reply must not hold: a compressed message (the client
// asks for identity encoding only), a message longer than the receive bound
// (checked on the length prefix, before anything is kept), and a second
// message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::node {

// The 5-byte prefix and `message` appended to `out`.
void appendGrpcFrame(std::string& out, std::string_view message);

class GrpcFrameReader {
 public:
  enum class Fault { none, compressed, tooLarge, secondMessage };

  explicit GrpcFrameReader(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  // Takes the next bytes of the stream; false once a fault is found (the
  // rest is then ignored).
  bool feed(std::string_view bytes);

  Fault fault() const { return fault_; }
  // The length the refused prefix announced (tooLarge).
  std::uint32_t announcedBytes() const { return length_; }
  // The whole message, once its last byte came.
  const std::optional<std::string>& message() const { return message_; }
  std::optional<std::string> takeMessage() { return std::move(message_); }
  // Bytes of a frame begun and not ended (a reply cut short); false once
  // a fault is found.
  bool partial() const { return headerBytes_ > 0; }

 private:
  bool fail(Fault fault);

  std::size_t maxMessageBytes_;
  Fault fault_ = Fault::none;
  unsigned char header_[5] = {};
  std::size_t headerBytes_ = 0;  // of the prefix taken; 5 while the body comes
  std::uint32_t length_ = 0;
  std::string body_;
  std::optional<std::string> message_;
  bool seenMessage_ = false;
};

}  // namespace qel::node

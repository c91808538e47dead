/*
 * Writes gRPC length-prefixed messages and reads one back from pieces of any size. The reader has
 * two phases told apart by headerBytes_: below 5 it collects the prefix, at 5 the body, and a
 * finished message sets it back to 0.
 */
#include "node/grpc_frame.hpp"

#include <algorithm>

namespace qel::node {

void appendGrpcFrame(std::string& out, std::string_view message) {
  const auto length = static_cast<std::uint32_t>(message.size());
  out.push_back('\0');
  out.push_back(static_cast<char>(length >> 24));
  out.push_back(static_cast<char>(length >> 16));
  out.push_back(static_cast<char>(length >> 8));
  out.push_back(static_cast<char>(length));
  out.append(message);
}

bool GrpcFrameReader::fail(Fault fault) {
  fault_ = fault;
  headerBytes_ = 0;
  body_.clear();
  body_.shrink_to_fit();
  return false;
}

bool GrpcFrameReader::feed(std::string_view bytes) {
  if (fault_ != Fault::none) return false;
  while (!bytes.empty()) {
    if (headerBytes_ < sizeof header_) {
      // Checked before a new prefix is gathered, so a single byte after the first message is
      // already a fault.
      if (seenMessage_) return fail(Fault::secondMessage);
      const std::size_t take = std::min(sizeof header_ - headerBytes_, bytes.size());
      std::copy_n(bytes.data(), take, header_ + headerBytes_);
      headerBytes_ += take;
      bytes.remove_prefix(take);
      if (headerBytes_ < sizeof header_) return true;
      // Prefix bytes 00 00 00 01 02 give a length of 258.
      length_ = (std::uint32_t{header_[1]} << 24) | (std::uint32_t{header_[2]} << 16) |
                (std::uint32_t{header_[3]} << 8) | std::uint32_t{header_[4]};
      if (header_[0] != 0) return fail(Fault::compressed);
      if (length_ > maxMessageBytes_) return fail(Fault::tooLarge);
      // Grown as the bytes come, never reserved from the prefix alone.
    }
    const std::size_t take = std::min<std::size_t>(length_ - body_.size(), bytes.size());
    body_.append(bytes.data(), take);
    bytes.remove_prefix(take);
    // An empty message completes here at once, since a length of 0 already equals the empty body.
    if (body_.size() == length_) {
      message_ = std::move(body_);
      body_ = std::string();
      headerBytes_ = 0;
      seenMessage_ = true;
    }
  }
  return true;
}

}  // namespace qel::node

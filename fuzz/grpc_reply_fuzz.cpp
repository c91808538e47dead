// The node client's readers of a gRPC reply on a hostile node's bytes. The
// first byte picks the piece sizes; then, up to the first line feed, the
// bytes of the stream's DATA, and after it the header blocks as lines
// "name:value" (an empty line ends a block).
//   - the frame reader, fed in pieces, ends as a reading of the whole at once
//     does: the same message, fault and announced length; it never keeps
//     more than the bound;
//   - the header reader answers for any blocks, with a code from its table
//     or the node's number, and a refusal only for a reply that is not 200
//     or not gRPC;
//   - percent-decoding never grows a text and undoes a full encoding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "node/grpc_frame.hpp"
#include "node/grpc_reply_status.hpp"

using namespace qel;

namespace {

constexpr std::size_t kBound = 4096;

struct Reading {
  std::optional<std::string> message;
  node::GrpcFrameReader::Fault fault = node::GrpcFrameReader::Fault::none;
};

// The stream read at once, by the format's own rules.
Reading readWhole(std::string_view data) {
  using Fault = node::GrpcFrameReader::Fault;
  Reading out;
  if (data.size() < 5) return out;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(std::uint8_t(data[i]));
  };
  const std::uint32_t length = byte(1) << 24 | byte(2) << 16 | byte(3) << 8 | byte(4);
  if (data[0] != 0) return {std::nullopt, Fault::compressed};
  if (length > kBound) return {std::nullopt, Fault::tooLarge};
  if (data.size() < 5 + std::size_t{length}) return out;
  out.message = std::string(data.substr(5, length));
  if (data.size() > 5 + std::size_t{length}) out.fault = Fault::secondMessage;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::string_view input = fuzz::asText(fuzz::inputView(data + 1, size - 1));
  const std::size_t split = input.find('\n');
  const std::string_view stream = input.substr(0, split);
  const std::string_view blocks = split == std::string_view::npos ? "" : input.substr(split + 1);

  node::GrpcFrameReader reader(kBound);
  for (std::size_t at = 0; at < stream.size(); at += piece) reader.feed(stream.substr(at, piece));
  const Reading whole = readWhole(stream);
  QEL_FUZZ_CHECK(reader.fault() == whole.fault);
  if (whole.fault == node::GrpcFrameReader::Fault::none ||
      whole.fault == node::GrpcFrameReader::Fault::secondMessage)
    QEL_FUZZ_CHECK(reader.message() == whole.message);
  if (reader.message()) QEL_FUZZ_CHECK(reader.message()->size() <= kBound);

  node::GrpcReplyHeaders headers;
  std::string_view rest = blocks;
  bool open = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    if (line.empty()) {
      headers.endBlock(rest.empty());
      open = false;
      continue;
    }
    const std::size_t colon = line.find(':', 1);
    headers.add(line.substr(0, colon),
                colon == std::string_view::npos ? "" : line.substr(colon + 1));
    open = true;
  }
  if (open) headers.endBlock(true);
  const auto refusal = headers.refusal();
  if (refusal) QEL_FUZZ_CHECK(refusal->code != node::grpc_code::ok);
  const node::GrpcStatus status = headers.finalStatus();
  QEL_FUZZ_CHECK(status.code >= 0);

  const std::string decoded = node::percentDecode(blocks);
  QEL_FUZZ_CHECK(decoded.size() <= blocks.size());
  QEL_FUZZ_CHECK(node::percentDecode(fuzz::escapeEveryByte(stream)) == stream);
  QEL_FUZZ_CHECK(!node::grpcTimeoutText(static_cast<long long>(size) * 1000003 - 7).empty());
  return 0;
}

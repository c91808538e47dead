/*
 * Turns a false property into an abort, so the fuzzer stops at that input. setUpChainForFuzzing
 * has to run before checkAddressText, which needs the library's tables. The other helpers keep no
 * state, and the views they return point into the caller's bytes, which must outlive them.
 */
#include "fuzz_support.hpp"

#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "chain/loggers.hpp"
#include "chain/network.hpp"
#include "chain/startup.hpp"

namespace qel::fuzz {

void failCheck(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  // abort need not flush stdio, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

void setUpChainForFuzzing() {
  chain::setUpChainLibrary();
  chain::SetNetWork("mainnet");
  for (chain::StructuredLogger* logger : {&chain::Logger(), &chain::SugarLogger()}) {
    auto& sinks = logger->backend().sinks();
    sinks.clear();
    sinks.push_back(std::make_shared<spdlog::sinks::null_sink_mt>());
  }
}

ByteView inputView(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? ByteView() : ByteView(data, size);
}

std::string_view asText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool sameBytes(ByteView a, ByteView b) {
  // The four-iterator form also compares lengths, so a mere prefix is not equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void checkAddressText(const chain::Address& address) {
  auto text = address.String();
  if (address.Protocol() == chain::kProtocolUnknown) {
    QEL_FUZZ_CHECK(address.empty() ? text.ok() && text->empty() : !text.ok());
    return;
  }
  QEL_FUZZ_CHECK(text.ok());
  auto back = chain::NewAddrFromString(*text);
  QEL_FUZZ_CHECK(back.ok() && *back == address);
  QEL_FUZZ_CHECK(address.NewCommonAddr().ok());
}

void splitAt(std::string_view input, char separator, std::string_view& head,
             std::string_view& tail) {
  const std::size_t at = input.find(separator);
  head = input.substr(0, at);
  // Without a separator, at + 1 would wrap to 0 and make the tail the whole input.
  tail = at == std::string_view::npos ? std::string_view() : input.substr(at + 1);
}

std::string escapeEveryByte(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15: byte 0xE9 gives "%E9".
  for (unsigned char c : text) {
    out.push_back('%');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0f]);
  }
  return out;
}

}  // namespace qel::fuzz

/*
 * Checks the incoming id and either copies it or draws a new one from the calling thread's own
 * generator, so concurrent calls need no lock.
 */
#include "api/http/request_id.hpp"

#include <algorithm>
#include <cstdint>
#include <random>

namespace qel::api {
namespace {

// Ids need to be distinct, not secret: a generator per thread, seeded once.
std::string freshRequestId() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (int half = 0; half < 2; ++half) {
    std::uint64_t bits = generator();
    // The lowest four bits come first: 0x1f gives "f1", then fourteen zeros.
    for (int i = 0; i < 16; ++i, bits >>= 4) id.push_back(kHex[bits & 0xf]);
  }
  return id;
}

bool keptAsItIs(std::string_view incoming) {
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned.
  return !incoming.empty() && incoming.size() <= kMaxRequestIdLength &&
         std::all_of(incoming.begin(), incoming.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

std::string requestIdFor(std::string_view incoming) {
  return keptAsItIs(incoming) ? std::string(incoming) : freshRequestId();
}

}  // namespace qel::api

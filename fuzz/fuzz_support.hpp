#pragma once
// What the fuzz targets share: a check that ends the run so that libFuzzer
// reports a broken property like a crash, the chain library's start-up with
// its loggers silenced, and small helpers to split an input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chain/address.hpp"
#include "crypto/bytes.hpp"

namespace qel::fuzz {

// Prints the failed property with its place and aborts.
[[noreturn]] void failCheck(const char* what, const char* file, int line);

// Sets up the chain library's tables, selects the main network, and sends
// the structured loggers to a sink that drops every line (the lines are
// still built). Call it from LLVMFuzzerInitialize.
void setUpChainForFuzzing();

// The input as libFuzzer passes it, except that an empty input becomes a
// view without a pointer, the way an empty vector or span reaches callers.
ByteView inputView(const std::uint8_t* data, std::size_t size);

// The input as text.
std::string_view asText(ByteView bytes);

// Every byte as "%XX", upper-case hex.
std::string escapeEveryByte(std::string_view text);

bool sameBytes(ByteView a, ByteView b);

// An address's text form reads back as the same address; a protocol 255
// address has no text. The chain library must be set up.
void checkAddressText(const chain::Address& address);

// Splits an input at its first occurrence of `separator`: the part before
// it goes to `head`, the rest after it to `tail`. Without the separator the
// whole input is the head and the tail is empty.
void splitAt(std::string_view input, char separator, std::string_view& head,
             std::string_view& tail);

}  // namespace qel::fuzz

// Defines the target's LLVMFuzzerInitialize: setUpChainForFuzzing().
#define QEL_FUZZ_SET_UP_CHAIN()                        \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    ::qel::fuzz::setUpChainForFuzzing();               \
    return 0;                                          \
  }

// Aborts the run with the expression's text when it is false.
#define QEL_FUZZ_CHECK(condition)                                             \
  do {                                                                        \
    if (!(condition)) ::qel::fuzz::failCheck(#condition, __FILE__, __LINE__); \
  } while (false)

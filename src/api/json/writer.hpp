#pragma once
// Exact-byte JSON text, written into one growing buffer.
//
// Compact style has no blank or line break anywhere. Indented style puts
// every member and every element on its own line, two blanks per level,
// ": " between a key and its value; empty containers stay "{}" and "[]".
// Neither style ends with a line feed.
//
// Strings are written as UTF-8. Escaped: quote and backslash; \n \r \t;
// every other control character as \u00XX (lower-case hex); "<" ">" "&"
// as \u003c \u003e \u0026; U+2028 and U+2029 as \u2028 \u2029. Every byte
// that does not begin a valid UTF-8 sequence (overlong forms, surrogates
// and code points above U+10FFFF included) becomes \ufffd.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::api {

enum class JsonStyle { Compact, Indented };

// The run mode "prod" writes compact JSON, every other mode indented JSON.
JsonStyle jsonStyleFor(std::string_view runMode);

class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style, std::size_t reserve = 256);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The name of the next member; the value follows with one of the writers.
  void key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  template <std::integral T>
  requires(!std::same_as<T, bool>) void number(T value) {
    if constexpr (std::signed_integral<T>)
      signedNumber(static_cast<std::int64_t>(value));
    else
      unsignedNumber(static_cast<std::uint64_t>(value));
  }

  // The text so far. Complete once every container opened has been closed.
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void signedNumber(std::int64_t value);
  void unsignedNumber(std::uint64_t value);
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void lineBreak(std::size_t depth);
  void quoted(std::string_view text);

  std::string out_;
  JsonStyle style_;
  std::vector<std::uint32_t> counts_;  // items written so far, per open container
  bool afterKey_ = false;
};

}  // namespace qel::api

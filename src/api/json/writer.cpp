/*
 * Builds JSON by appending to one string, while a stack of counters, one per open container,
 * decides where commas and line breaks go. Every value first passes through beforeValue, which
 * either uses up the pending key or counts a new item. A key passes through it as well, so a
 * member is counted once, at its key. Within an object each value must follow its own key, and
 * containers close in the reverse order of opening.
 */
#include "api/json/writer.hpp"

#include <array>
#include <cassert>
#include <charconv>

#include "chain/utf8.hpp"

namespace qel::api {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes that a string can carry without an escape: printable ASCII other
// than the quote, the backslash and the three HTML characters.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c)
    plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

constexpr bool plainAscii(unsigned char c) {
  return kPlainAscii[c];
}

template <class Integer>
void appendDecimal(std::string& out, Integer value) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters
  // each, so to_chars cannot run out of room.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

JsonStyle jsonStyleFor(std::string_view runMode) {
  return runMode == "prod" ? JsonStyle::Compact : JsonStyle::Indented;
}

JsonWriter::JsonWriter(JsonStyle style, std::size_t reserve) : style_(style) {
  out_.reserve(reserve);
  counts_.reserve(8);
}

void JsonWriter::lineBreak(std::size_t depth) {
  out_.push_back('\n');
  out_.append(2 * depth, ' ');
}

void JsonWriter::beforeValue() {
  // The key has already written the comma and the line break for this member, so its value goes
  // right behind it.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  // The counter is tested before it grows: for the third element it is 2, so a comma is written
  // and it becomes 3. The first element finds 0 and gets none.
  if (counts_.back()++ > 0) out_.push_back(',');
  if (style_ == JsonStyle::Indented) lineBreak(counts_.size());
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_.push_back(bracket);
  counts_.push_back(0);
}

void JsonWriter::close(char bracket) {
  assert(!counts_.empty() && !afterKey_);
  // Read before the pop discards it. After the pop, the stack size is the parent's depth, which is
  // where the closing bracket is indented.
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty && style_ == JsonStyle::Indented) lineBreak(counts_.size());
  out_.push_back(bracket);
}

void JsonWriter::beginObject() {
  open('{');
}
void JsonWriter::endObject() {
  close('}');
}
void JsonWriter::beginArray() {
  open('[');
}
void JsonWriter::endArray() {
  close(']');
}

void JsonWriter::key(std::string_view name) {
  assert(!counts_.empty() && !afterKey_);
  beforeValue();
  quoted(name);
  out_.push_back(':');
  if (style_ == JsonStyle::Indented) out_.push_back(' ');
  afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
  beforeValue();
  quoted(text);
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
  beforeValue();
  out_.append("null");
}

void JsonWriter::signedNumber(std::int64_t value) {
  beforeValue();
  appendDecimal(out_, value);
}

void JsonWriter::unsignedNumber(std::uint64_t value) {
  beforeValue();
  appendDecimal(out_, value);
}

void JsonWriter::quoted(std::string_view text) {
  out_.push_back('"');
  // Bytes from plainFrom up to i are pending and go out unchanged in one append, so plain text is
  // not copied byte by byte.
  std::size_t plainFrom = 0;  // start of the run of bytes not yet copied
  std::size_t i = 0;
  const auto flush = [&] { out_.append(text.substr(plainFrom, i - plainFrom)); };
  const auto escape = [&](std::string_view replacement, std::size_t consumed) {
    // The pending run has to go out before the replacement, or the text would change order.
    flush();
    out_.append(replacement);
    i += consumed;
    plainFrom = i;
  };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (plainAscii(c)) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"':
          escape("\\\"", 1);
          break;
        case '\\':
          escape("\\\\", 1);
          break;
        case '\n':
          escape("\\n", 1);
          break;
        case '\r':
          escape("\\r", 1);
          break;
        case '\t':
          escape("\\t", 1);
          break;
        default: {
          const char code[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
          escape(std::string_view(code, sizeof code), 1);
        }
      }
      continue;
    }
    const std::size_t length = chain::utf8SequenceLength(text.substr(i));
    if (length == 0) {
      // Just one byte is consumed, so the scan tries again at the very next byte and a valid
      // sequence there is kept.
      escape("\\ufffd", 1);
    } else if (length == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 is E2 80 A8 and U+2029 is E2 80 A9; the mask 0xFE clears the one bit in which they
      // differ.
      escape(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029", 3);
    } else {
      i += length;
    }
  }
  flush();
  out_.push_back('"');
}

}  // namespace qel::api

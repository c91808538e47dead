#include "api/json/writer.hpp"

#include <cassert>
#include <charconv>

#include "common/quoted_string.hpp"

namespace qel::api {
namespace {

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
  appendQuoted(out_, text, QuoteStyle::htmlSafeJson);
}

}  // namespace qel::api

#pragma once
// A JSON document held as a plain value, for the node's JSON-RPC face: read
// from text (the whole text one value, nesting at most kMaxJsonDepth deep),
// built by the methods, and written back as compact JSON. Objects keep their
// members in order; a key given twice keeps both, find() sees the first.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace qel::devnode {

inline constexpr std::size_t kMaxJsonDepth = 64;

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Object = std::vector<Member>;

  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : value_(value) {}
  JsonValue(std::int64_t value) : value_(value) {}
  JsonValue(std::uint64_t value) : value_(value) {}
  JsonValue(int value) : value_(static_cast<std::int64_t>(value)) {}
  JsonValue(double value) : value_(value) {}
  JsonValue(std::string value) : value_(std::move(value)) {}
  JsonValue(std::string_view value) : value_(std::string(value)) {}
  JsonValue(const char* value) : value_(std::string(value)) {}
  JsonValue(Array value) : value_(std::move(value)) {}
  JsonValue(Object value) : value_(std::move(value)) {}
  static JsonValue object(std::initializer_list<Member> members) { return Object(members); }

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
  bool isNumber() const;
  const bool* boolean() const { return std::get_if<bool>(&value_); }
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const Array* array() const { return std::get_if<Array>(&value_); }
  const Object* members() const { return std::get_if<Object>(&value_); }
  // The first member named `key` of an object; none for other values.
  const JsonValue* find(std::string_view key) const;

  bool operator==(const JsonValue&) const = default;

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      value_;
  friend void appendJson(std::string& out, const JsonValue& value);
};

// Errors "<reader's text>" for what is not one JSON value, "nested deeper
// than 64".
Result<JsonValue> readJson(std::string_view text);

void appendJson(std::string& out, const JsonValue& value);
std::string toJson(const JsonValue& value);

}  // namespace qel::devnode

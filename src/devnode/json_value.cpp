/*
 * Parses JSON text into JsonValue trees and writes such trees back as text. simdjson does the
 * parsing, and convert copies its result into values that own their data, so a JsonValue does not
 * depend on the parser. Both directions recurse once per nesting level.
 */
#include "devnode/json_value.hpp"

#include <simdjson.h>

#include <charconv>

#include "chain/json_string.hpp"

namespace qel::devnode {
namespace {

namespace dom = simdjson::dom;

// The element refers to memory of the parser, which its next parse reuses, so keys and strings are
// copied here. The recursion goes no deeper than the depth the parser accepted.
JsonValue convert(dom::element element) {
  switch (element.type()) {
    case dom::element_type::ARRAY: {
      JsonValue::Array out;
      for (dom::element item : dom::array(element)) out.push_back(convert(item));
      return out;
    }
    case dom::element_type::OBJECT: {
      JsonValue::Object out;
      // Members keep their order, and a repeated key is kept each time.
      for (dom::key_value_pair member : dom::object(element))
        out.emplace_back(std::string(member.key), convert(member.value));
      return out;
    }
    case dom::element_type::INT64:
      return std::int64_t(element);
    // simdjson gives this type only to integers too large for int64, such as 9223372036854775808.
    case dom::element_type::UINT64:
      return std::uint64_t(element);
    case dom::element_type::DOUBLE:
      return double(element);
    case dom::element_type::STRING:
      return std::string_view(element);
    case dom::element_type::BOOL:
      return bool(element);
    case dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

}  // namespace

bool JsonValue::isNumber() const {
  return std::holds_alternative<std::int64_t>(value_) ||
         std::holds_alternative<std::uint64_t>(value_) || std::holds_alternative<double>(value_);
}

// A linear search that returns the first match: in {"a":1,"a":2} the key "a" gives 1. A value that
// is not an object gives null, like a missing key.
const JsonValue* JsonValue::find(std::string_view key) const {
  const Object* object = members();
  if (object == nullptr) return nullptr;
  for (const auto& [name, value] : *object)
    if (name == key) return &value;
  return nullptr;
}

Result<JsonValue> readJson(std::string_view text) {
  // One reader per thread: its buffers are kept for the next document.
  thread_local dom::parser parser;
  // Set only after a successful allocation, so a thread that ran out of memory tries again on its
  // next call.
  thread_local bool ready = false;
  if (!ready) {
    if (parser.allocate(64 * 1024, kMaxJsonDepth) != simdjson::SUCCESS)
      return Error("out of memory");
    ready = true;
  }
  // simdjson may read some bytes past the end of its input, so the text is copied into a buffer
  // with that padding.
  const simdjson::padded_string padded(text);
  dom::element root;
  const auto error = parser.parse(padded).get(root);
  // The depth bound was given to allocate; this error gets its own text, while the others use
  // simdjson's.
  if (error == simdjson::DEPTH_ERROR) return Error("nested deeper than 64");
  if (error) return Error(simdjson::error_message(error));
  return convert(root);
}

void appendJson(std::string& out, const JsonValue& value) {
  std::visit(
      [&out](const auto& item) {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += item ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          chain::appendJsonString(out, item);
        } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
          out += '[';
          for (std::size_t i = 0; i < item.size(); ++i) {
            if (i > 0) out += ',';
            appendJson(out, item[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, JsonValue::Object>) {
          out += '{';
          for (std::size_t i = 0; i < item.size(); ++i) {
            if (i > 0) out += ',';
            chain::appendJsonString(out, item[i].first);
            out += ':';
            appendJson(out, item[i].second);
          }
          out += '}';
        } else {
          // Wide enough for the longest cases, 20 characters for an integer and 24 for a double,
          // so the conversion cannot run out of room.
          char digits[32];
          // Without a precision, to_chars writes the shortest digits that read back as the same
          // double: 0.1 stays "0.1", and 2.0 comes out as "2" and gets its ".0" below.
          const auto written = std::to_chars(digits, digits + sizeof digits, item);
          const std::string_view text(digits, static_cast<std::size_t>(written.ptr - digits));
          out += text;
          // A whole double keeps a fraction, so that it reads back as one.
          if constexpr (std::is_same_v<T, double>)
            if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
        }
      },
      value.value_);
}

std::string toJson(const JsonValue& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

}  // namespace qel::devnode

/*
 * Walks a JSON value to its end and judges each scalar by its raw text, so the limits of a
 * conversion play no part. skipUnconverted recurses through arrays and objects while the simdjson
 * iterators check separators and brackets; at a scalar, checkScalar picks the grammar check for
 * its type. The first error code ends the whole walk. wellFormedRawKey applies the same escape
 * check to keys, whose end must first be found.
 */
#include "eth/json_ignored_value.hpp"

#include <string_view>
#include <utility>

namespace qel::eth {
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A token's text runs to the next token, white space included.
std::string_view trimmed(std::string_view token) {
  // Untrimmed, "12 " would fail the number check and "true " the comparison with the literal.
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r'))
    token.remove_suffix(1);
  return token;
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool isJsonNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n && isDigit(text[i])) ++i;
    return i > from;
  };
  if (i < n && text[i] == '-') ++i;
  // A leading zero stands alone: in "01" the scan stops after the 0, and the final comparison with
  // n refuses the text.
  if (i < n && text[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < n && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// The text between a string's quotes. The input scan has already matched
// every quote and refused raw control characters and bytes that are not
// UTF-8; what is left to check is each escape.
bool escapesWellFormed(std::string_view body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') continue;
    if (++i == body.size()) return false;
    switch (body[i]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u':
        // i stands on the 'u', so four digits after it need at least five characters from i on.
        if (body.size() - i <= 4) return false;
        for (int k = 1; k <= 4; ++k)
          if (!isHexDigit(body[i + k])) return false;
        // This stops on the last hex digit; the loop's own ++i steps past it.
        i += 4;
        break;
      default:
        return false;
    }
  }
  return true;
}

// From just after an opening quote to the closing one.
std::string_view bodyFrom(const char* raw) {
  // Moving two characters at a backslash keeps an escaped quote from ending the body. There is no
  // length to stop at, so `raw` must have a closing quote.
  std::size_t n = 0;
  while (raw[n] != '"') n += raw[n] == '\\' ? 2 : 1;
  return {raw, n};
}

error_code checkScalar(od::json_type type, std::string_view token) {
  switch (type) {
    case od::json_type::string:
      // A lone quote would be both first and last character, hence the length test.
      return token.size() >= 2 && token.back() == '"' &&
                     escapesWellFormed(token.substr(1, token.size() - 2))
                 ? simdjson::SUCCESS
                 : simdjson::STRING_ERROR;
    case od::json_type::number:
      return isJsonNumber(token) ? simdjson::SUCCESS : simdjson::NUMBER_ERROR;
    case od::json_type::boolean:
      if (token == "true" || token == "false") return simdjson::SUCCESS;
      return token.starts_with('t') ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR;
    default:
      return token == "null" ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
  }
}

}  // namespace

error_code skipUnconverted(od::value value, std::size_t enclosing) {
  od::json_type type;
  if (auto code = value.type().get(type)) return code;
  if (type != od::json_type::array && type != od::json_type::object)
    return checkScalar(type, trimmed(value.raw_json_token()));
  // Scalars have already returned, as they add no level. With a limit of 1024, a container inside
  // 1023 others is the deepest one accepted, which also bounds the recursion.
  if (enclosing >= kMaxJsonNesting) return simdjson::DEPTH_ERROR;
  if (type == od::json_type::array) {
    od::array array;
    if (auto code = value.get_array().get(array)) return code;
    for (auto element : array) {
      od::value item;
      if (auto code = element.get(item)) return code;
      if (auto code = skipUnconverted(item, enclosing + 1)) return code;
    }
    return simdjson::SUCCESS;
  }
  od::object object;
  if (auto code = value.get_object().get(object)) return code;
  for (auto member : object) {
    od::field field;
    if (auto code = std::move(member).get(field)) return code;
    // The key is checked raw because unescaping it would refuse a lone surrogate.
    if (!wellFormedRawKey(field.key().raw())) return simdjson::STRING_ERROR;
    if (auto code = skipUnconverted(field.value(), enclosing + 1)) return code;
  }
  return simdjson::SUCCESS;
}

bool wellFormedRawKey(const char* raw) {
  return escapesWellFormed(bodyFrom(raw));
}

}  // namespace qel::eth

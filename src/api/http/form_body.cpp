/*
 * Tells whether a Content-Type names a URL-encoded form, comparing the media type without its
 * parameters, outer blanks or ASCII case; an empty value does not match.
 */
#include "api/http/form_body.hpp"

namespace qel::api {

bool isFormContentType(std::string_view contentType) {
  constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Without a semicolon find gives npos, and substr then takes the whole value.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && blank(type.front())) type.remove_prefix(1);
  while (!type.empty() && blank(type.back())) type.remove_suffix(1);
  if (type.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c =
        type[i] >= 'A' && type[i] <= 'Z' ? static_cast<char>(type[i] - 'A' + 'a') : type[i];
    if (c != kForm[i]) return false;
  }
  return true;
}

}  // namespace qel::api

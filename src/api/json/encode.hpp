#pragma once
// writeJson: the JSON form of a value, for the types that replies carry.
// A record adds its own overload `void writeJson(JsonWriter&, const T&)` in
// its namespace; lists and optionals of it then work as well.

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/json/writer.hpp"

namespace qel::api {

// An object without members that the JSON form shows: written as {}.
struct JsonEmptyObject {};

inline void writeJson(JsonWriter& w, std::string_view text) {
  w.string(text);
}
inline void writeJson(JsonWriter& w, const std::string& text) {
  w.string(text);
}
inline void writeJson(JsonWriter& w, const char* text) {
  w.string(text);
}
inline void writeJson(JsonWriter& w, bool value) {
  w.boolean(value);
}
inline void writeJson(JsonWriter& w, std::nullptr_t) {
  w.null();
}
inline void writeJson(JsonWriter& w, JsonEmptyObject) {
  w.beginObject();
  w.endObject();
}

template <std::integral T>
requires(!std::same_as<T, bool>) void writeJson(JsonWriter& w, T value) {
  w.number(value);
}

// A list is always an array, [] when empty; a caller that means null says so.
template <class T>
void writeJson(JsonWriter& w, const std::vector<T>& items) {
  w.beginArray();
  for (const auto& item : items) writeJson(w, item);
  w.endArray();
}

// An absent value is null.
template <class T>
void writeJson(JsonWriter& w, const std::optional<T>& value) {
  if (value)
    writeJson(w, *value);
  else
    w.null();
}

// About how many bytes the JSON form of a value takes, so that a reply's
// text is reserved once instead of growing many times over: a list counts
// a few hundred bytes per element (a transaction record takes 300 to 600).
template <class T>
std::size_t jsonSizeHint(const T&) {
  return 64;
}
template <class T>
std::size_t jsonSizeHint(const std::vector<T>& items) {
  return 2 + items.size() * 512;
}

// One member of an object: its key, then its value.
template <class T>
void writeMember(JsonWriter& w, std::string_view name, const T& value) {
  w.key(name);
  writeJson(w, value);
}

}  // namespace qel::api

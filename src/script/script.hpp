#pragma once
// A parsed token script: the operation word and its typed arguments, and
// their byte form.
//
// Byte form (all integers little-endian):
//   Script         := count(4) name-bytes count(4) ScriptArgument*
//   ScriptArgument := type(4) value
//   value          := uint64(8)                 for types whose kind is O_INT
//                   | count(4) text-bytes       for types whose kind is O_STRING
// The value's form follows the argument type (typList); an argument holding
// the other kind is written as that kind reads it (0 or the empty text).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "crypto/bytes.hpp"
#include "script/parse_tree.hpp"
#include "script/token.hpp"

namespace qel::script {

// Argument types.
inline constexpr std::uint32_t ORDER = 0;
inline constexpr std::uint32_t AMOUNT = 1;
inline constexpr std::uint32_t ADDRESS = 2;
inline constexpr std::uint32_t TOKENID = 3;
inline constexpr std::uint32_t PERCENTAGE = 4;

// The value kind (O_INT or O_STRING) each argument type requires.
inline constexpr std::array<int, 5> typList{O_STRING, O_INT, O_STRING, O_STRING, O_INT};

inline constexpr std::size_t SCRIPT_TYPE_SIZE = 4;
inline constexpr std::size_t SCRIPT_COUNT_SIZE = 4;
inline constexpr std::size_t SCRIPT_UINT64_SIZE = 8;

inline constexpr const char* kScriptBytesShort = "script bytes too short";
inline constexpr const char* kUnknownArgumentType = "unknown script argument type";

struct ScriptArgument {
  std::uint32_t typ = ORDER;
  ScriptValue value;

  const ScriptValue& Value() const { return value; }
  // The value as a number; 0 when it holds a text.
  std::uint64_t number() const;
  // The value as a text; empty when it holds a number.
  std::string text() const;

  Bytes Show() const;
  // Reads one argument from the front of in and gives the unread rest. On
  // failure the argument is left unchanged.
  Result<ByteView> Read(ByteView in);

  bool operator==(const ScriptArgument&) const = default;
};

struct Script {
  std::string name;
  std::vector<ScriptArgument> args;

  const std::string& Name() const { return name; }
  const std::vector<ScriptArgument>& Arguments() const { return args; }

  Bytes Show() const;
  // Reads one script from the front of in and gives the unread rest. On
  // failure the script is left unchanged.
  Result<ByteView> Read(ByteView in);

  bool operator==(const Script&) const = default;
};

}  // namespace qel::script

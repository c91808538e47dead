#pragma once
// Nodes of a token-script parse tree.

#include <memory>

#include "script/token.hpp"

namespace qel::script {

// The low byte of op is the node kind, the next byte the value kind.
inline constexpr int TYP_MASK = 255;
inline constexpr int SUB_MASK = 65280;
inline constexpr int SUB_OFF = 8;

// Node kinds.
inline constexpr int O_CALL = 1;   // left: the O_NAME node; right: the argument list or none
inline constexpr int O_NAME = 2;   // value: the operation word
inline constexpr int O_CONST = 3;  // value: the constant
inline constexpr int O_ELIST = 4;  // left: an O_CONST node; right: the rest of the list

// Value kinds of an O_CONST node.
inline constexpr int O_INT = 1;
inline constexpr int O_STRING = 2;

struct scriptNode {
  int op = 0;
  std::unique_ptr<scriptNode> left;
  std::unique_ptr<scriptNode> right;
  ScriptValue value;

  int kind() const { return op & TYP_MASK; }
  int valueKind() const { return (op & SUB_MASK) >> SUB_OFF; }
};

using NodePtr = std::unique_ptr<scriptNode>;

}  // namespace qel::script

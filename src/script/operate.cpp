/*
 * Checks the arguments of a parsed call against the types its operation expects and copies them
 * into a Script. The builders differ only in the word and types they hand to build, which walks
 * the argument tree from left to right and gives nothing at the first argument that is missing or
 * of the wrong kind. installOperations has to fill the registry before a lookup can succeed.
 */
#include "script/operate.hpp"

#include <initializer_list>

namespace qel::script {
namespace {

OperateRegistry& registryStorage() {
  static OperateRegistry registry;
  return registry;
}

// The last argument is a bare constant, not wrapped in an O_ELIST, so both shapes must be accepted
// here and in nextArgument.
const scriptNode* argumentValue(const scriptNode* node) {
  return node->kind() == O_ELIST ? node->left.get() : node;
}

const scriptNode* nextArgument(const scriptNode* node) {
  return node->kind() == O_ELIST ? node->right.get() : nullptr;
}

bool takeArgument(const scriptNode* node, std::uint32_t typ, Script& sc) {
  if (node == nullptr || node->valueKind() != typList[typ]) return false;
  sc.args.push_back(ScriptArgument{typ, node->value});
  return true;
}

std::optional<Script> build(const char* name, std::initializer_list<std::uint32_t> types,
                            const scriptNode* np) {
  if (np == nullptr) return std::nullopt;
  Script sc{name, {}};
  const scriptNode* current = np;
  bool first = true;
  for (std::uint32_t typ : types) {
    if (!first) {
      // For the arguments "GOLD" 5, the list node gives "GOLD", its right side is the constant 5
      // itself, and a step beyond that gives null.
      current = nextArgument(current);
      if (current == nullptr) return std::nullopt;
    }
    first = false;
    if (!takeArgument(argumentValue(current), typ, sc)) return std::nullopt;
  }
  return sc;
}

}  // namespace

std::optional<Script> operate0(const scriptNode* np) {
  return build("new", {TOKENID, AMOUNT, AMOUNT}, np);
}
std::optional<Script> operate1(const scriptNode* np) {
  return build("mint", {TOKENID, AMOUNT}, np);
}
std::optional<Script> operate2(const scriptNode* np) {
  return build("transfer", {TOKENID, AMOUNT, ADDRESS}, np);
}
std::optional<Script> operate3(const scriptNode* np) {
  return build("freeze", {TOKENID, ADDRESS, AMOUNT}, np);
}
std::optional<Script> operate4(const scriptNode* np) {
  return build("unfreeze", {TOKENID, ADDRESS, AMOUNT}, np);
}

const OperateRegistry& operateRegistry() {
  return registryStorage();
}

void installOperations() {
  registryStorage() = OperateRegistry{{"new", operate0},
                                      {"mint", operate1},
                                      {"transfer", operate2},
                                      {"freeze", operate3},
                                      {"unfreeze", operate4}};
}

}  // namespace qel::script

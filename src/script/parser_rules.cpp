/*
 * Builds the tree of one call by recursive descent: parser0 takes the name, parser1 nests once per
 * argument, and parser2 makes the constants. A rule peeks at a word's kind before using its
 * contents, so the getw results that are dereferenced cannot be empty. An error from an inner rule
 * passes up unchanged and ends the parse.
 */
#include "script/parser_rules.hpp"

namespace qel::script {
namespace {

ParserRegistry& registryStorage() {
  static ParserRegistry registry;
  return registry;
}

NodePtr makeNode(int op, ScriptValue value = {}) {
  auto node = std::make_unique<scriptNode>();
  node->op = op;
  node->value = std::move(value);
  return node;
}

// Keeps the argument-list rule's nesting depth for the length of one call.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

Result<NodePtr> parser0(scriptParser& p) {
  if (!p.detect0(IDENTIFIER)) return Error(kExpectFunctionName);
  auto call = makeNode(O_CALL);
  call->left = makeNode(O_NAME, p.getw()->name);
  if (p.detect0(TOKEN_EOF)) {
    (void)p.getw();
    return call;
  }
  auto list = p.run(ArgumentExpressionList);
  if (!list) return list.error();
  call->right = std::move(*list);
  return call;
}

Result<NodePtr> parser1(scriptParser& p) {
  // The guard comes before the limit test, so that leaving with an error lowers the depth again;
  // 256 arguments pass and the 257th is refused.
  DepthGuard guard(p.listDepth());
  if (p.listDepth() > kMaxScriptArguments) return Error(kTooManyArguments);
  auto first = p.run(PrimaryExpression);
  if (!first) return first.error();
  if (p.detect0(TOKEN_EOF)) {
    (void)p.getw();
    // The last argument is returned bare: "GOLD" 5 becomes one O_ELIST with two O_CONST children,
    // and a single argument has no O_ELIST at all.
    return std::move(*first);
  }
  if (!p.detect1(PrimaryExpression)) return Error(kExpectPrimaryExpression);
  auto rest = p.run(ArgumentExpressionList);
  if (!rest) return rest.error();
  auto list = makeNode(O_ELIST);
  list->left = std::move(*first);
  list->right = std::move(*rest);
  return list;
}

Result<NodePtr> parser2(scriptParser& p) {
  for (auto [kind, valueKind] : {std::pair{INT_CONSTANT, O_INT}, {STRING_CONSTANT, O_STRING}}) {
    // Both kinds share op: a string constant gets 3 | (2 << 8) = 515, from which kind() gives 3
    // and valueKind() gives 2.
    if (p.detect0(kind)) return makeNode(O_CONST | (valueKind << SUB_OFF), p.getw()->value);
  }
  return Error(kExpectPrimaryExpression);
}

Result<NodePtr> parserAbort(scriptParser&) {
  return Error(kAbort);
}

const ParserRegistry& parserRegistry() {
  return registryStorage();
}

void installParserRules() {
  registryStorage() = ParserRegistry{{FunctionCALL, parser0},
                                     {ArgumentExpressionList, parser1},
                                     {PrimaryExpression, parser2},
                                     {UnDefined, parserAbort}};
}

}  // namespace qel::script

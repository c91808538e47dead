// docs/openapi.yaml against the service's route table, read with a YAML
// parser: every route is documented under its handler's name (its form
// POST under the name and "Form"), nothing else is, every schema holds only
// schema keywords (a stray comma in a flow mapping makes a bogus key), and
// every example is JSON in the envelope's exact shape.

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/handlers/route_table.hpp"
#include "node/channel.hpp"

namespace qel::api {
namespace {

const std::filesystem::path kDocument = std::filesystem::path(QEL_SOURCE_DIR) / "docs/openapi.yaml";

const std::set<std::string> kOperationKeys = {"get",     "put",  "post",  "delete",
                                              "options", "head", "patch", "trace"};

// The keywords of an OpenAPI 3.0 schema object (extensions begin with "x-").
const std::set<std::string> kSchemaKeywords = {"title",         "multipleOf",
                                               "maximum",       "exclusiveMaximum",
                                               "minimum",       "exclusiveMinimum",
                                               "maxLength",     "minLength",
                                               "pattern",       "maxItems",
                                               "minItems",      "uniqueItems",
                                               "maxProperties", "minProperties",
                                               "required",      "enum",
                                               "type",          "allOf",
                                               "oneOf",         "anyOf",
                                               "not",           "items",
                                               "properties",    "additionalProperties",
                                               "description",   "format",
                                               "default",       "nullable",
                                               "discriminator", "readOnly",
                                               "writeOnly",     "xml",
                                               "externalDocs",  "example",
                                               "deprecated",    "$ref"};

// A failed assertion in SetUp() keeps GoogleTest from running the test's body, so the tests use
// doc_ without checking it again.
class OpenApiDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kDocument)) << kDocument;
    ASSERT_NO_THROW(doc_ = YAML::LoadFile(kDocument.string()));
    ASSERT_TRUE(doc_["paths"].IsMap());
  }

  // Every operation of the document as (path, method, operation).
  struct Operation {
    std::string path;
    std::string method;
    YAML::Node node;
  };
  // Flattens the two levels of "paths". A YAML::Node is a handle, so each operation refers to the
  // nodes of doc_ and not to a copy of them.
  std::vector<Operation> operations() const {
    std::vector<Operation> out;
    for (const auto& path : doc_["paths"])
      for (const auto& method : path.second)
        if (kOperationKeys.contains(method.first.as<std::string>()))
          out.push_back(
              {path.first.as<std::string>(), method.first.as<std::string>(), method.second});
    return out;
  }

  YAML::Node doc_;
};

// Gives the keys in iteration order, repeats included, so comparing the result with one of the key
// lists below checks order and number as well as names. The callers make sure first that the node
// is a map.
std::vector<std::string> keysOf(const YAML::Node& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first.as<std::string>());
  return keys;
}

// Calls `visit` on every schema object below `node`, wherever it stands:
// under "schema", "schemas", "properties", "items", "allOf", "oneOf", "anyOf",
// "not" and "additionalProperties".
void forEachSchema(const YAML::Node& node, const std::string& where,
                   const std::function<void(const YAML::Node&, const std::string&)>& visit) {
  // Visits a schema before the ones nested in it. With {Tx: {properties: {a: {type: string}}}}
  // under components/schemas, the visits are "/components/schemas/Tx" and then
  // "/components/schemas/Tx/properties/a".
  const auto schemaAt = [&](const YAML::Node& schema, const std::string& at) {
    visit(schema, at);
    forEachSchema(schema, at, visit);
  };
  if (node.IsSequence()) {
    for (std::size_t i = 0; i < node.size(); ++i)
      forEachSchema(node[i], where + "[" + std::to_string(i) + "]", visit);
    return;
  }
  if (!node.IsMap()) return;
  for (const auto& entry : node) {
    const std::string key = entry.first.as<std::string>();
    const std::string at = where + "/" + key;
    const YAML::Node& value = entry.second;
    // The IsMap() test matters for additionalProperties, which may also be true or false; such a
    // scalar falls to the last branch, where the recursive call returns at once.
    if ((key == "schema" || key == "items" || key == "not" || key == "additionalProperties") &&
        value.IsMap()) {
      schemaAt(value, at);
    } else if ((key == "schemas" || key == "properties") && value.IsMap()) {
      // The names at this level are the document's own, so each value is visited whatever its
      // name: a property called "example" or "items" is a schema here, not a keyword.
      for (const auto& named : value)
        schemaAt(named.second, at + "/" + named.first.as<std::string>());
    } else if ((key == "allOf" || key == "oneOf" || key == "anyOf") && value.IsSequence()) {
      for (std::size_t i = 0; i < value.size(); ++i)
        schemaAt(value[i], at + "[" + std::to_string(i) + "]");
    } else if (key != "example" && key != "examples" && key != "enum" && key != "default") {
      // Examples, enums and defaults are left out because they hold data, in which a key such as
      // "items" would be mistaken for a schema.
      forEachSchema(value, at, visit);
    }
  }
}

TEST_F(OpenApiDocument, DocumentsExactlyTheRouteTable) {
  const node::QelClient client(node::makeChannel("127.0.0.1:1"));
  Router router;
  ASSERT_TRUE(registerRoutes(router, client, /*acceptFormBody=*/true));
  // Each route's operations, as the route table has them.
  std::map<std::pair<std::string, std::string>, std::string> table;
  for (const Route& route : router.routes()) {
    // A route at "/a" handled by "H" yields ("/a", "get") with "H" and, if it accepts forms,
    // ("/a", "post") with "HForm".
    table[{route.path, "get"}] = route.handlerName;
    if (route.acceptsForm) table[{route.path, "post"}] = route.handlerName + "Form";
  }
  std::map<std::pair<std::string, std::string>, std::string> documented;
  for (const Operation& op : operations()) {
    ASSERT_TRUE(op.node["operationId"]) << op.method << " " << op.path << " has no operationId";
    documented[{op.path, op.method}] = op.node["operationId"].as<std::string>();
  }
  EXPECT_EQ(documented, table);
  // operations() has dropped the keys that are not methods, so a stray "gett" beside a correct
  // "get" would go unnoticed without this second pass over the raw keys.
  for (const auto& path : doc_["paths"])
    for (const auto& entry : path.second)
      EXPECT_TRUE(kOperationKeys.contains(entry.first.as<std::string>()))
          << path.first.as<std::string>() << ": " << entry.first.as<std::string>();
}

// Two routes sharing a handler name would agree with the route table and still fail here. A
// missing id reads as "", so a second operation without one counts as a repeat.
TEST_F(OpenApiDocument, OperationIdsAreUnique) {
  std::set<std::string> seen;
  for (const Operation& op : operations())
    EXPECT_TRUE(seen.insert(op.node["operationId"].as<std::string>("")).second)
        << op.method << " " << op.path;
}

TEST_F(OpenApiDocument, SchemasHoldOnlySchemaKeywordsAndTextDescriptions) {
  std::size_t schemas = 0;
  forEachSchema(doc_, "", [&](const YAML::Node& schema, const std::string& where) {
    ++schemas;
    // The assertion leaves only this lambda; forEachSchema() goes on with the remaining schemas.
    ASSERT_TRUE(schema.IsMap()) << where;
    for (const auto& entry : schema) {
      const std::string key = entry.first.as<std::string>();
      // For example, {description: amount, in units} parses as two keys, "description" and "in
      // units", and the second is reported here.
      EXPECT_TRUE(kSchemaKeywords.contains(key) || key.starts_with("x-"))
          << where << ": \"" << key << "\" is not a schema keyword";
    }
    // This asks whether the key is there, not whether it has text: a description left empty is
    // null and fails the scalar check.
    if (schema["description"]) {
      EXPECT_TRUE(schema["description"].IsScalar()) << where;
    }
    // OpenAPI 3.0 ignores whatever stands beside a $ref, so a sibling such as a description would
    // have no effect.
    if (schema["$ref"]) {
      EXPECT_EQ(schema.size(), 1u) << where << ": $ref has no siblings";
    }
  });
  // The checks above run only when a schema is found, so this floor keeps a walk that finds few or
  // none from passing.
  EXPECT_GE(schemas, 40u);
}

// Whether the "/"-separated `pointer` names a node below `node`.
bool resolves(const YAML::Node& node, const std::string& pointer) {
  // For "components/schemas/Tx" the first part is "components" and the recursion gets
  // "schemas/Tx". At the last part find() gives npos, and substr(0, npos) takes the whole of it.
  const std::size_t slash = pointer.find('/');
  const std::string part = pointer.substr(0, slash);
  // IsMap() comes first because indexing a scalar throws in yaml-cpp. A pointer through a list
  // counts as unresolved.
  if (!node.IsMap() || !node[part]) return false;
  return slash == std::string::npos || resolves(node[part], pointer.substr(slash + 1));
}

TEST_F(OpenApiDocument, EveryReferenceResolves) {
  std::function<void(const YAML::Node&, const std::string&)> walk = [&](const YAML::Node& node,
                                                                        const std::string& where) {
    if (node.IsSequence())
      for (const auto& item : node) walk(item, where);
    if (!node.IsMap()) return;
    for (const auto& entry : node) {
      const std::string key = entry.first.as<std::string>();
      if (key != "$ref") {
        walk(entry.second, where + "/" + key);
        continue;
      }
      const std::string ref = entry.second.as<std::string>();
      // Only references within the document are accepted. The "#/" is then cut off, so
      // "#/components/schemas/Tx" is looked up as "components/schemas/Tx".
      ASSERT_TRUE(ref.starts_with("#/")) << where << ": " << ref;
      EXPECT_TRUE(resolves(doc_, ref.substr(2))) << where << ": " << ref << " does not resolve";
    }
  };
  walk(doc_, "");
}

const std::vector<std::string> kEnvelopeKeys = {"errCode", "msg", "data"};
const std::vector<std::string> kTxDataKeys = {"BlockNum", "FromAddr", "ToAddr", "Value",
                                              "Hash",     "TxType",   "Log"};
const std::vector<std::string> kEventLogKeys = {"ContractAddr", "FromAddr", "ToAddr", "Amount"};
// What the two build routes answer: the native one names its signature type.
const std::vector<std::string> kUnsignedNativeKeys = {"tx", "signHash", "sigType"};
const std::vector<std::string> kUnsignedTokenKeys = {"tx", "signHash"};

// A failed assertion ends this call only; the calling test goes on with its next entry or example.
void expectTxData(const YAML::Node& tx, const std::string& where) {
  ASSERT_TRUE(tx.IsMap()) << where;
  EXPECT_EQ(keysOf(tx), kTxDataKeys) << where;
  ASSERT_TRUE(tx["Log"].IsSequence()) << where << ": Log is a list, never null";
  for (const auto& event : tx["Log"]) {
    ASSERT_TRUE(event.IsMap()) << where;
    EXPECT_EQ(keysOf(event), kEventLogKeys) << where;
  }
}

// The examples of each operation's JSON replies, by "METHOD PATH/name".
std::map<std::string, YAML::Node> replyExamples(const YAML::Node& operation,
                                                const std::string& where) {
  std::map<std::string, YAML::Node> out;
  for (const auto& response : operation["responses"]) {
    // A response given by $ref has no content of its own here.
    const YAML::Node content = response.second["content"];
    // The order matters: each test guards the next, since indexing an undefined node throws. A
    // reply with only a single "example" yields nothing here.
    if (!content || !content["application/json"] || !content["application/json"]["examples"])
      continue;
    const YAML::Node examples = content["application/json"]["examples"];
    for (const auto& example : examples)
      out[where + "/" + example.first.as<std::string>()] = example.second["value"];
  }
  return out;
}

TEST_F(OpenApiDocument, ExamplesAreEnvelopesInTheirExactShape) {
  std::size_t count = 0;
  for (const Operation& op : operations()) {
    for (const auto& [where, value] : replyExamples(op.node, op.method + " " + op.path)) {
      ++count;
      ASSERT_TRUE(value.IsMap()) << where;
      EXPECT_EQ(keysOf(value), kEnvelopeKeys) << where;
      // The fallbacks match neither pair below, so a missing or mistyped value is reported as a
      // failure and does not throw.
      const auto code = value["errCode"].as<std::int64_t>(-1);
      const auto msg = value["msg"].as<std::string>("");
      EXPECT_TRUE((code == 0 && msg == "操作成功") || (code == 1001 && msg == "操作失败"))
          << where << ": " << code << " " << msg;
      const YAML::Node data = value["data"];
      // "tx" marks the answer of a build route; any other map in a successful reply must be
      // transaction data. Scalar data is not checked further.
      if (code == 0 && data.IsMap() && data["tx"]) {
        const auto keys = keysOf(data);
        EXPECT_TRUE(keys == kUnsignedNativeKeys || keys == kUnsignedTokenKeys) << where;
      } else if (code == 0 && data.IsMap()) {
        expectTxData(data, where);
      }
      if (code == 0 && data.IsSequence())
        for (const auto& tx : data) expectTxData(tx, where);
      // A failure may also carry data that is not a map, such as text, and that is left unchecked.
      if (code == 1001 && data.IsMap()) {
        EXPECT_EQ(data.size(), 0u) << where << ": a lookup failure is {}";
      }
    }
  }
  EXPECT_GE(count, 8u);
}

// replyExamples() passes over replies without examples in silence, so a GET that has none would
// simply add nothing to the test above. Other methods are exempt.
TEST_F(OpenApiDocument, EveryGetHasAnExample) {
  for (const Operation& op : operations()) {
    if (op.method == "get") {
      EXPECT_FALSE(replyExamples(op.node, op.path).empty()) << op.path;
    }
  }
}

}  // namespace
}  // namespace qel::api

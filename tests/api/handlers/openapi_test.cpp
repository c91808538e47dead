// docs/openapi.yaml against the service's route table: every route is
// documented under its handler's name, nothing else is, and every example
// is JSON in the envelope's exact shape. YAML is read line by line: the
// document keeps its paths at two blanks under "paths:" and writes each
// example as a JSON text after "value: " (JSON is YAML's flow style).

#include <gtest/gtest.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/handlers/route_table.hpp"
#include "node/channel.hpp"

namespace qel::api {
namespace {

const std::filesystem::path kDocument = std::filesystem::path(QEL_SOURCE_DIR) / "docs/openapi.yaml";

std::vector<std::string> documentLines() {
  std::ifstream in(kDocument);
  EXPECT_TRUE(in) << kDocument;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t indentOf(const std::string& line) {
  return line.find_first_not_of(' ');
}

// The path keys below "paths:" and the operationId found under each.
std::map<std::string, std::string> documentedPaths(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> paths;
  bool inPaths = false;
  std::string current;
  for (const std::string& line : lines) {
    if (line.empty() || line.starts_with("#")) continue;
    if (indentOf(line) == 0) {
      inPaths = line == "paths:";
      continue;
    }
    if (!inPaths) continue;
    if (indentOf(line) == 2 && line.ends_with(":")) {
      current = line.substr(2, line.size() - 3);
      paths[current];
    }
    const std::string key = "operationId: ";
    if (const auto at = line.find(key); at != std::string::npos && !current.empty())
      paths[current] = line.substr(at + key.size());
  }
  return paths;
}

struct Example {
  std::size_t line;  // 1-based
  std::string json;
};

// Open brackets minus closed ones, outside JSON strings.
int depthChange(const std::string& text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return depth;
}

std::vector<Example> examples(const std::vector<std::string>& lines) {
  std::vector<Example> out;
  const std::string key = "value: ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = indentOf(lines[i]);
    if (at == std::string::npos || lines[i].compare(at, key.size(), key) != 0) continue;
    Example example{i + 1, lines[i].substr(at + key.size())};
    int depth = depthChange(example.json);
    while (depth > 0 && i + 1 < lines.size()) {
      example.json += "\n" + lines[++i];
      depth += depthChange(lines[i]);
    }
    out.push_back(std::move(example));
  }
  return out;
}

std::vector<std::string> keysOf(simdjson::dom::object object) {
  std::vector<std::string> keys;
  for (auto field : object) keys.emplace_back(field.key);
  return keys;
}

const std::vector<std::string> kEnvelopeKeys = {"errCode", "msg", "data"};
const std::vector<std::string> kTxDataKeys = {"BlockNum", "FromAddr", "ToAddr", "Value",
                                              "Hash",     "TxType",   "Log"};
const std::vector<std::string> kEventLogKeys = {"ContractAddr", "FromAddr", "ToAddr", "Amount"};
// What the two build routes answer: the native one names its signature type.
const std::vector<std::string> kUnsignedNativeKeys = {"tx", "signHash", "sigType"};
const std::vector<std::string> kUnsignedTokenKeys = {"tx", "signHash"};

void expectTxData(simdjson::dom::element tx, const std::string& where) {
  simdjson::dom::object record;
  ASSERT_EQ(tx.get(record), simdjson::SUCCESS) << where;
  EXPECT_EQ(keysOf(record), kTxDataKeys) << where;
  simdjson::dom::array log;
  ASSERT_EQ(tx["Log"].get(log), simdjson::SUCCESS) << where << ": Log is a list, never null";
  for (simdjson::dom::element event : log) {
    simdjson::dom::object entry;
    ASSERT_EQ(event.get(entry), simdjson::SUCCESS) << where;
    EXPECT_EQ(keysOf(entry), kEventLogKeys) << where;
  }
}

TEST(OpenApiDocument, DocumentsExactlyTheRouteTable) {
  const node::QelClient client(node::makeChannel("127.0.0.1:1"));
  Router router;
  ASSERT_TRUE(registerRoutes(router, client));
  const auto documented = documentedPaths(documentLines());
  ASSERT_FALSE(documented.empty());
  std::set<std::string> table;
  for (const Route& route : router.routes()) {
    table.insert(route.path);
    const auto found = documented.find(route.path);
    ASSERT_NE(found, documented.end()) << route.path << " is not documented";
    EXPECT_EQ(found->second, route.handlerName) << route.path;
  }
  for (const auto& [path, operation] : documented)
    EXPECT_TRUE(table.contains(path)) << path << " is documented but not a route";
}

TEST(OpenApiDocument, ExamplesAreEnvelopesInTheirExactShape) {
  const auto lines = documentLines();
  const auto found = examples(lines);
  ASSERT_GE(found.size(), 8u);
  simdjson::dom::parser parser;
  for (const Example& example : found) {
    const std::string where = "openapi.yaml:" + std::to_string(example.line);
    simdjson::dom::element doc;
    ASSERT_EQ(parser.parse(simdjson::padded_string(example.json)).get(doc), simdjson::SUCCESS)
        << where << "\n"
        << example.json;
    simdjson::dom::object envelope;
    ASSERT_EQ(doc.get(envelope), simdjson::SUCCESS) << where;
    EXPECT_EQ(keysOf(envelope), kEnvelopeKeys) << where;
    std::int64_t code = -1;
    std::string_view msg;
    ASSERT_EQ(doc["errCode"].get(code), simdjson::SUCCESS) << where;
    ASSERT_EQ(doc["msg"].get(msg), simdjson::SUCCESS) << where;
    EXPECT_TRUE((code == 0 && msg == "操作成功") || (code == 1001 && msg == "操作失败"))
        << where << ": " << code << " " << msg;
    simdjson::dom::element data;
    ASSERT_EQ(doc["data"].get(data), simdjson::SUCCESS) << where;
    simdjson::dom::array list;
    simdjson::dom::object object;
    if (code == 0 && data.get(object) == simdjson::SUCCESS &&
        object["tx"].error() == simdjson::SUCCESS) {
      const auto keys = keysOf(object);
      EXPECT_TRUE(keys == kUnsignedNativeKeys || keys == kUnsignedTokenKeys) << where;
    } else if (code == 0 && data.is_object()) {
      expectTxData(data, where);
    }
    if (code == 0 && data.get(list) == simdjson::SUCCESS)
      for (simdjson::dom::element tx : list) expectTxData(tx, where);
    if (code == 1001 && data.get(object) == simdjson::SUCCESS) {
      EXPECT_EQ(object.size(), 0u) << where << ": a lookup failure is {}";
    }
  }
}

TEST(OpenApiDocument, EveryRouteHasAnExample) {
  const auto lines = documentLines();
  std::set<std::string> withExample;
  std::string current;
  for (const std::string& line : lines) {
    if (line.starts_with("  /")) current = line.substr(2, line.size() - 3);
    if (line.starts_with("components:")) current.clear();
    if (!current.empty() && line.find(" value: ") != std::string::npos) withExample.insert(current);
  }
  for (const auto& [path, operation] : documentedPaths(lines))
    EXPECT_TRUE(withExample.contains(path)) << path;
}

}  // namespace
}  // namespace qel::api

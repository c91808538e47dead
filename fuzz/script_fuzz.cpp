// The token-script parser on arbitrary text, and the byte form of scripts
// on arbitrary bytes:
//   - a parsed Script has the operation's argument types, and its byte form
//     reads back as the same Script;
//   - Script::Read of the input: an accepted script writes back to the
//     bytes it was read from.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "script/parse_script.hpp"
#include "script/script.hpp"
#include "script/startup.hpp"

using namespace qel;

namespace {

void fuzzText(std::string_view text) {
  auto parsed = script::parseScript(text);
  if (!parsed) {
    QEL_FUZZ_CHECK(!parsed.error().text().empty());
    return;
  }
  QEL_FUZZ_CHECK(!parsed->Arguments().empty() && parsed->Arguments().size() <= 3);
  for (const auto& arg : parsed->Arguments()) {
    const bool isNumber = std::holds_alternative<std::uint64_t>(arg.Value());
    QEL_FUZZ_CHECK(isNumber == (script::typList.at(arg.typ) == script::O_INT));
  }
  const Bytes shown = parsed->Show();
  script::Script read;
  auto rest = read.Read(shown);
  QEL_FUZZ_CHECK(rest.ok() && rest->empty());
  QEL_FUZZ_CHECK(read == *parsed);
}

void fuzzBytes(ByteView input) {
  script::Script read;
  auto rest = read.Read(input);
  if (!rest) {
    QEL_FUZZ_CHECK(read == script::Script{});  // unchanged on error
    return;
  }
  const std::size_t consumed = input.size() - rest->size();
  QEL_FUZZ_CHECK(fuzz::sameBytes(read.Show(), input.first(consumed)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUpChainForFuzzing();
  script::setUpScriptEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView input = fuzz::inputView(data, size);
  fuzzText(fuzz::asText(input));
  fuzzBytes(input);
  return 0;
}

#include "api/log/plain_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/log/log.hpp"
#include "api/log/output.hpp"
#include "log/captured_output.hpp"

namespace qel::api {
namespace {

using testing::capturedOutput;

TEST(PlainLine, AnErrorTextStaysOnItsOneLine) {
  const auto printed = [](const std::string& text) {
    return capturedOutput(stdout, [&] { printPlainLine(text); });
  };
  EXPECT_EQ(printed(withValue("签名错误=", "invalid signature")), "签名错误= invalid signature\n");
  EXPECT_EQ(printed(withValue("DecodeEthData  err", "rlp: bad\n[I] forged\x1b[0m")),
            "DecodeEthData  err rlp: bad\\n[I] forged\\x1b[0m\n");
}

// The log's own failures on standard error name paths and error texts from
// outside (a directory in the configuration, an output's error).
TEST(StandardErrorLine, OutsideTextStaysOnItsOneLine) {
  const auto written = [](const std::string& text) {
    return capturedOutput(stderr, [&] { writeToStandardError(text); });
  };
  EXPECT_EQ(written("FileLogWriter(\"listener.log\"): Rotate: rename a b: Permission denied"),
            "FileLogWriter(\"listener.log\"): Rotate: rename a b: Permission denied\n");
  EXPECT_EQ(written("Rotate: rename /var/log/x\n2027/01/01 [I] forged/listener.log"),
            "Rotate: rename /var/log/x\\n2027/01/01 [I] forged/listener.log\n");
}

}  // namespace
}  // namespace qel::api

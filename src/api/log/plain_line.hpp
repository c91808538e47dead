#pragma once
// Plain lines on standard output, beside the process log: the transfers'
// "err1 =", "err2=", "签名错误=" and the block listing's "DecodeEthData  err",
// each with a blank and the error text (withValue of api/log/log.hpp). Each line
// is written whole (one write of the text and its line feed) and flushed at
// once, so that a pipe or journald sees it as it happens.

#include <string_view>

namespace qel::api {

// The text, its control characters escaped (api/log/control_escape.hpp),
// and a line feed, to standard output.
void printPlainLine(std::string_view text);

}  // namespace qel::api

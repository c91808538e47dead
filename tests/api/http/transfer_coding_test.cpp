/*
 * Checks acceptedTransferCoding against a table of Transfer-Encoding values, one string for each
 * header field. No field at all passes, as does a single "chunked" in either letter case with
 * blanks or empty list elements around it; other codings, parameters and repeats are refused,
 * within one field or across two.
 */
#include "api/http/transfer_coding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::api {
namespace {

TEST(TransferCoding, OnlyChunkedAloneOrNoneIsAccepted) {
  struct Case {
    std::vector<std::string_view> values;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{"chunked"}, true},
      {{"Chunked"}, true},
      {{" chunked\t"}, true},
      {{", chunked,"}, true},  // empty list elements do not count
      {{"gzip"}, false},
      {{"chunked, gzip"}, false},
      {{"gzip, chunked"}, false},
      {{"chunked, chunked"}, false},
      {{"identity"}, false},
      {{"x-unknown"}, false},
      {{"chunked;q=1"}, false},
      {{"chunkedx"}, false},
      {{""}, false},  // a field without a coding
      {{"gzip", "chunked"}, false},
      {{"chunked", "chunked"}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets tell an empty field, shown as "[]", from no field, shown as nothing.
    for (std::string_view v : c.values) shown += "[" + std::string(v) + "]";
    EXPECT_EQ(acceptedTransferCoding(c.values), c.accepted) << shown;
  }
}

}  // namespace
}  // namespace qel::api

// JSON writer throughput: a reply with 10,000 of the lookups' transaction records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/handlers/envelope.hpp"
#include "api/json/encode.hpp"
#include "api/wallet/tx_data.hpp"

namespace {

using qel::api::JsonStyle;
using qel::api::JsonWriter;
using qel::api::wallet::TxData;

// Every record has the same field lengths except for the digits of i and the log: i % 4 == 0 gives
// 2,500 of the 10,000 one entry, the others an empty list.
std::vector<TxData> records() {
  std::vector<TxData> out;
  out.reserve(10000);
  for (std::uint64_t i = 0; i < 10000; ++i) {
    TxData r{i,
             "Qel0" + std::string(40, 'a'),
             "Qel" + std::string(44, 'B'),
             "1234.56789",
             std::string(64, 'f'),
             "0",
             {}};
    if (i % 4 == 0)
      r.Log.push_back({"0x" + std::string(40, 'C'), "Qel0" + std::string(40, '1'),
                       "Qel0" + std::string(40, '2'), "1500000000000000000"});
    out.push_back(std::move(r));
  }
  return out;
}

void BM_EnvelopeOf10000Records(benchmark::State& state) {
  const auto style = static_cast<JsonStyle>(state.range(0));
  // Built before the loop, so making the records is not timed.
  const std::vector<TxData> list = records();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = qel::api::envelopeText(style, qel::api::successResponse(), list);
    // Summed per pass because the reply's size is known only once it is written; the byte rate is
    // therefore of output.
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_EnvelopeOf10000Records)
    ->Arg(static_cast<int>(JsonStyle::Compact))
    ->Arg(static_cast<int>(JsonStyle::Indented))
    ->Unit(benchmark::kMillisecond);

void BM_EscapedString(benchmark::State& state) {
  std::string text;
  // One repeat is 23 bytes in UTF-8, 23,000 in all: multi-byte characters, HTML and JSON specials,
  // U+2028, and 0xFF, which is never valid UTF-8.
  for (int i = 0; i < 1000; ++i) text += "操作<失败>&\n\"x\"\xE2\x80\xA8\xFF";
  for (auto _ : state) {
    // A new writer each pass, so text from earlier passes does not pile up.
    JsonWriter w(JsonStyle::Compact, text.size() * 2);
    w.string(text);
    benchmark::DoNotOptimize(w.text().data());
  }
  // Counts input bytes, unlike the envelope benchmark, so the two rates are not directly
  // comparable.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EscapedString);

}  // namespace

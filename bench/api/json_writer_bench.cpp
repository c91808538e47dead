// JSON writer throughput: a reply with 10,000 transaction-like records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/handlers/envelope.hpp"
#include "api/json/encode.hpp"

namespace {

using qel::api::JsonStyle;
using qel::api::JsonWriter;

struct Event {
  std::string ContractAddr, FromAddr, ToAddr, Amount;
};

struct Record {
  std::uint64_t BlockNum;
  std::string FromAddr, ToAddr, Value, Hash, TxType;
  std::vector<Event> Log;
};

void writeJson(JsonWriter& w, const Event& e) {
  w.beginObject();
  qel::api::writeMember(w, "ContractAddr", e.ContractAddr);
  qel::api::writeMember(w, "FromAddr", e.FromAddr);
  qel::api::writeMember(w, "ToAddr", e.ToAddr);
  qel::api::writeMember(w, "Amount", e.Amount);
  w.endObject();
}

void writeJson(JsonWriter& w, const Record& r) {
  w.beginObject();
  qel::api::writeMember(w, "BlockNum", r.BlockNum);
  qel::api::writeMember(w, "FromAddr", r.FromAddr);
  qel::api::writeMember(w, "ToAddr", r.ToAddr);
  qel::api::writeMember(w, "Value", r.Value);
  qel::api::writeMember(w, "Hash", r.Hash);
  qel::api::writeMember(w, "TxType", r.TxType);
  qel::api::writeMember(w, "Log", r.Log);
  w.endObject();
}

std::vector<Record> records() {
  std::vector<Record> out;
  out.reserve(10000);
  for (std::uint64_t i = 0; i < 10000; ++i) {
    Record r{i,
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
  const std::vector<Record> list = records();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = qel::api::envelopeText(style, qel::api::successResponse(), list);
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
  for (int i = 0; i < 1000; ++i) text += "操作<失败>&\n\"x\"\xE2\x80\xA8\xFF";
  for (auto _ : state) {
    JsonWriter w(JsonStyle::Compact, text.size() * 2);
    w.string(text);
    benchmark::DoNotOptimize(w.text().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EscapedString);

}  // namespace

// Reading one JSON object of 10,000 to 1,000,000 keys, as a Notion reply, an IPC message or a
// key file may hold. The time per key should stay flat as the object grows (a linear fit with a
// small RMS); the document type keeps an object's members in a vector, so a reader that looks a
// key up in it for every key grows with the square of the width.
//
// Then one long key over many objects that each repeat a key, as a crafted key file or reply may
// hold: time and peak resident growth should follow the text's length, whatever the key's
// length times the number of repeats.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "fakes/peak_memory.h"
#include "net/json_reader.h"

namespace {

using namespace kestrava;

std::string wide_object(std::int64_t keys) {
  std::string text = "{";
  for (std::int64_t i = 0; i < keys; ++i) {
    if (i != 0) text += ',';
    text += "\"key-" + std::to_string(i) + "\":" + std::to_string(i);
  }
  text += "}";
  return text;
}

void run_read(benchmark::State& state, net::JsonReading how) {
  const std::string text = wide_object(state.range(0));
  for (auto _ : state) {
    auto document = net::read_json(text, how);
    if (!document) state.SkipWithError("the object did not read");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

void wide_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// Replies and files: duplicates noted, nesting capped.
void BM_ReadWideObject(benchmark::State& state) { run_read(state, {}); }
BENCHMARK(BM_ReadWideObject)->Apply(wide_sizes);

// The page's IPC messages.
void BM_ReadWideMessage(benchmark::State& state) { run_read(state, net::kPageMessage); }
BENCHMARK(BM_ReadWideMessage)->Apply(wide_sizes);

// The same text given to the document type's own parse, for comparison (once each: 100,000
// keys already take seconds).
void BM_OrderedParseWideObject(benchmark::State& state) {
  const std::string text = wide_object(state.range(0));
  for (auto _ : state) {
    auto value = net::Json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(value);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderedParseWideObject)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// A key of `key_length` characters over `objects` objects that each give one key twice.
std::string long_key_over_repeats(std::int64_t key_length, std::int64_t objects) {
  std::string text = "{\"" + std::string(static_cast<std::size_t>(key_length), 'k') + "\":[";
  for (std::int64_t i = 0; i < objects; ++i) text += i == 0 ? R"({"a":1,"a":2})" : R"(,{"a":1,"a":2})";
  return text + "]}";
}

// Reports the time, the peak resident growth of the slowest run and the text's size.
void BM_ReadRepeatsUnderLongKey(benchmark::State& state) {
  const std::string text = long_key_over_repeats(state.range(0), state.range(1));
  long peak_kb = 0;
  for (auto _ : state) {
    fakes::reset_peak_memory();
    const long before_kb = fakes::status_kb("VmRSS");
    auto document = net::read_json(text);
    if (!document || document->duplicate_keys.empty()) state.SkipWithError("the repeats were not noted");
    peak_kb = std::max(peak_kb, fakes::status_kb("VmHWM") - before_kb);
    benchmark::DoNotOptimize(document);
  }
  state.counters["text_kB"] = static_cast<double>(text.size()) / 1000;
  state.counters["peak_growth_kB"] = static_cast<double>(peak_kb);
}
// The key file of 444 kB, then a longer key, then more repeats under it.
BENCHMARK(BM_ReadRepeatsUnderLongKey)
    ->Args({400'000, 3'000})
    ->Args({4'000'000, 3'000})
    ->Args({400'000, 30'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Reading one JSON object of 10,000 to 1,000,000 keys, as a Notion reply, an IPC message or a
// key file may hold. The time per key should stay flat as the object grows (a linear fit with a
// small RMS); the document type keeps an object's members in a vector, so a reader that looks a
// key up in it for every key grows with the square of the width.
#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace

BENCHMARK_MAIN();

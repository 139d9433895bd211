// analyze_aab on bundles whose tail holds many end records or whose end record understates its
// directory: time and peak resident growth. BM_EndRecords: `entries` empty stored entries, their
// end record and `records` - 1 more copies of it after it. BM_WrappedCount: 200,001 empty entries
// whose plain end record holds the count modulo 65,536 (3,393). BM_FarZip64Locator: empty entries
// with ZIP64 records, followed by 65,535 bytes so that the end record stands as far from the end
// as a reader looks (its locator before it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "bundle/bundle_analysis.h"
#include "fakes/peak_memory.h"
#include "fakes/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

enum class Kind { end_records, wrapped_count, far_locator };

// The bundle of `kind` for (`entries`, `records`), written once per process.
const fs::path& bundle_of(Kind kind, std::uint64_t entries, std::uint64_t records) {
  static std::map<std::tuple<Kind, std::uint64_t, std::uint64_t>, fs::path> made;
  auto& path = made[{kind, entries, records}];
  if (!path.empty()) return path;
  path = fs::temp_directory_path() /
         ("kst-end-bench-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(kind)) +
          "-" + std::to_string(entries) + "-" + std::to_string(records) + ".aab");
  switch (kind) {
    case Kind::end_records:
      fixtures::write_empty_entries_zip(path, entries, false);
      fixtures::append_to_file(path, fixtures::file_tail(path, 22), records - 1);
      break;
    case Kind::wrapped_count:
      fixtures::write_empty_entries_zip(path, entries, false);
      break;
    case Kind::far_locator:
      fixtures::write_empty_entries_zip(path, entries, true);
      fixtures::append_to_file(path, std::string(0xFFFF, '\0'));
      break;
  }
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& [key, file] : made) fs::remove(file, ignored);
    });
    return true;
  }();
  (void)cleanup;
  return path;
}

// Time per analysis, the peak resident growth of the slowest run, the file's size and whether
// the bundle was refused.
void run(benchmark::State& state, Kind kind, std::uint64_t entries, std::uint64_t records) {
  const auto& path = bundle_of(kind, entries, records);
  long peak_kb = 0;
  bool refused = false;
  for (auto _ : state) {
    fakes::reset_peak_memory();
    const long before_kb = fakes::status_kb("VmRSS");
    auto result = bundle::analyze_bundle(path.string());
    peak_kb = std::max(peak_kb, fakes::status_kb("VmHWM") - before_kb);
    refused = !result.has_value();
    benchmark::DoNotOptimize(result);
  }
  state.counters["file_kB"] = static_cast<double>(fs::file_size(path)) / 1000;
  state.counters["peak_growth_kB"] = static_cast<double>(peak_kb);
  state.counters["refused"] = refused ? 1 : 0;
}

void BM_EndRecords(benchmark::State& state) {
  run(state, Kind::end_records, static_cast<std::uint64_t>(state.range(0)),
      static_cast<std::uint64_t>(state.range(1)));
}
BENCHMARK(BM_EndRecords)
    ->Args({65'535, 1})
    ->Args({65'535, 2})
    ->Args({65'535, 4})
    ->Args({65'535, 8})
    ->Args({10'000, 100})
    ->Args({65'535, 2'979})
    ->Unit(benchmark::kMillisecond);

void BM_WrappedCount(benchmark::State& state) {
  run(state, Kind::wrapped_count, static_cast<std::uint64_t>(state.range(0)), 1);
}
BENCHMARK(BM_WrappedCount)->Arg(200'001)->Unit(benchmark::kMillisecond);

void BM_FarZip64Locator(benchmark::State& state) {
  run(state, Kind::far_locator, static_cast<std::uint64_t>(state.range(0)), 1);
}
BENCHMARK(BM_FarZip64Locator)->Arg(200'001)->Arg(986'433)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// analyze_aab on a 200 MB bundle: time per analysis and how much of the file is read. Only the
// zip directory, the local headers and the manifest entries should be touched.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "bundle/bundle_analysis.h"
#include "fakes/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

constexpr int kEntries = 2000;
constexpr std::size_t kEntrySize = 100 * 1000;  // 2000 x 100 kB = 200 MB

const fs::path& large_bundle() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("kst-bench-" + std::to_string(::getpid()) + ".aab");
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    fixtures::ZipFixtureWriter writer(out);
    std::mt19937_64 random(42);
    std::string data(kEntrySize, '\0');
    for (int i = 0; i < kEntries; ++i) {
      for (std::size_t j = 0; j + 8 <= data.size(); j += 8) {
        const auto word = random();
        std::memcpy(data.data() + j, &word, 8);
      }
      if (i == kEntries / 2) {
        writer.add(fixtures::zip_entry(
            "base/manifest/AndroidManifest.xml",
            "<manifest package=\"com.bench.app\" android:versionCode=\"42\" "
            "android:versionName=\"4.2\">\n"
            "  <uses-permission android:name=\"android.permission.INTERNET\"/>\n</manifest>\n",
            fixtures::kDeflate));
      }
      writer.add(fixtures::zip_entry("base/res/raw/blob" + std::to_string(i) + ".bin", data));
    }
    writer.finish();
    std::atexit([] {
      std::error_code ignored;
      fs::remove(large_bundle(), ignored);
    });
    return p;
  }();
  return path;
}

void BM_AnalyzeLargeBundle(benchmark::State& state) {
  const auto& path = large_bundle();
  const double file_size = static_cast<double>(fs::file_size(path));
  bundle::ReadStats stats;
  for (auto _ : state) {
    stats = {};
    auto result = bundle::analyze_bundle(path.string(), &stats);
    if (!result || result->package_name != "com.bench.app") state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(result);
  }
  state.counters["file_bytes"] = file_size;
  state.counters["bytes_read"] = static_cast<double>(stats.bytes_read);
  state.counters["read_share_pct"] = 100.0 * static_cast<double>(stats.bytes_read) / file_size;
  state.counters["read_calls"] = static_cast<double>(stats.read_calls);
}
BENCHMARK(BM_AnalyzeLargeBundle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

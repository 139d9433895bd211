// analyze_aab on a 200 MB bundle: time per analysis and how much of the file is read. Only the
// zip directory, the local headers and the manifest entries should be touched. Then hostile
// bundles: directory records sharing one 64 MiB manifest, manifests of 64 MiB of uses-permission
// lines, shared or each in its own entry, local headers whose data overlap on one 50 MB stream,
// and millions of empty entries: time and peak resident growth.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <map>

#include "bundle/bundle_analysis.h"
#include "fakes/peak_memory.h"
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

// ---- hostile bundles --------------------------------------------------------------------------

// `head`, then about `mib` MiB of `line` over and over, then the closing tag, deflated.
fixtures::DeflateBomb manifest_text(std::string_view head, std::string_view line, std::uint64_t mib) {
  std::string block;
  while (block.size() + line.size() <= (1u << 20)) block += line;
  return fixtures::deflate_bomb(head, block, mib, "</manifest>\n");
}

const std::string kPermissionLine = "  <uses-permission android:name=\"android.permission.CAMERA\"/>\n";

enum class Kind { shared_filler, shared_permissions, own_permissions, overlapping, many_entries };

// The bundle of `kind` with `records` manifest records, written once per process.
const fs::path& hostile_bundle(Kind kind, int records) {
  static std::map<std::pair<Kind, int>, fs::path> made;
  auto& path = made[{kind, records}];
  if (!path.empty()) return path;
  path = fs::temp_directory_path() / ("kst-bench-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(static_cast<int>(kind)) + "-" +
                                      std::to_string(records) + ".aab");
  std::vector<fixtures::ZipFixtureEntry> entries;
  if (kind == Kind::overlapping) {
    // `records` local headers on one stream of 50 MB of empty stored blocks yielding one byte.
    std::vector<std::string> names;
    for (int i = 0; i < records; ++i) names.push_back("m" + std::to_string(i) + "/AndroidManifest.xml");
    fixtures::write_overlapping_zip(path, names, 10'000'000, 'x');
  } else if (kind == Kind::many_entries) {
    fixtures::write_empty_entries_zip(path, static_cast<std::uint64_t>(records));
  } else if (kind == Kind::own_permissions) {
    const auto bomb = manifest_text("<manifest package=\"com.bomb\">\n", kPermissionLine, 64);
    for (int i = 0; i < records; ++i)
      entries.push_back(fixtures::bomb_entry("m" + std::to_string(i) + "/AndroidManifest.xml", bomb));
  } else {
    const auto manifest =
        kind == Kind::shared_filler
            ? manifest_text("<manifest package=\"com.shared\">\n", "  <!-- filler -->\n", 64)
            : manifest_text("<manifest package=\"com.bomb\">\n", kPermissionLine, 64);
    entries.push_back(fixtures::bomb_entry("base/manifest/AndroidManifest.xml", manifest));
    for (int i = 1; i < records; ++i)
      entries.push_back(fixtures::alias_entry("f" + std::to_string(i) + "/manifest/AndroidManifest.xml", 0));
  }
  if (!entries.empty()) fixtures::write_zip_file(path, entries);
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

// Reports the time, the peak resident growth of the slowest run, the file's size and the answer's
// size (permissions listed, or 0 for a refusal).
void run_hostile(benchmark::State& state, Kind kind) {
  const auto& path = hostile_bundle(kind, static_cast<int>(state.range(0)));
  long peak_kb = 0;
  double permissions = 0;
  bool refused = false;
  for (auto _ : state) {
    fakes::reset_peak_memory();
    const long before_kb = fakes::status_kb("VmRSS");
    auto result = bundle::analyze_bundle(path.string());
    peak_kb = std::max(peak_kb, fakes::status_kb("VmHWM") - before_kb);
    refused = !result.has_value();
    permissions = result ? static_cast<double>(result->permissions.size()) : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["file_kB"] = static_cast<double>(fs::file_size(path)) / 1000;
  state.counters["peak_growth_kB"] = static_cast<double>(peak_kb);
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["permissions"] = permissions;
}

void BM_SharedManifest(benchmark::State& state) { run_hostile(state, Kind::shared_filler); }
BENCHMARK(BM_SharedManifest)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PermissionBombShared(benchmark::State& state) { run_hostile(state, Kind::shared_permissions); }
BENCHMARK(BM_PermissionBombShared)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_PermissionBombOwnEntries(benchmark::State& state) { run_hostile(state, Kind::own_permissions); }
BENCHMARK(BM_PermissionBombOwnEntries)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// Local headers 30 bytes apart whose data all land on one 50 MB deflate stream.
void BM_OverlappingData(benchmark::State& state) { run_hostile(state, Kind::overlapping); }
BENCHMARK(BM_OverlappingData)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// Empty entries with ZIP64 records: at the entry cap (read), and twenty times as many (refused).
void BM_ManyEntries(benchmark::State& state) { run_hostile(state, Kind::many_entries); }
BENCHMARK(BM_ManyEntries)->Arg(200'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

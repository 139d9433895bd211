// upload_bundle of a 200 MB bundle against the in-process Google fake: the command streams the
// file, so the process's peak resident memory grows by far less than the file's size. The fake
// hashes the body as it arrives and keeps only its first MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include <fstream>
#include <random>
#include <string>

#include "fakes/google_session.h"
#include "fakes/peak_memory.h"
#include "main/commands.h"

namespace {

using namespace kestrava;

// This is 200,000,000 bytes, not a multiple of the 1 MiB chunk: 190 full chunks make 199,229,440
// bytes, and the last chunk holds the remaining 770,560.
constexpr std::size_t kBundleBytes = 200u * 1000u * 1000u;

// The file is written from a fixed seed, so its contents are the same on every run, and each chunk
// is hashed as it is written, so the expected digest is known without reading the file back.
std::string write_bundle(const fakes::TempDir& dir, fakes::Sha256& hash) {
  auto path = dir.file("large.aab");
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::string chunk(1 << 20, '\0');
  for (std::size_t written = 0; written < kBundleBytes; written += chunk.size()) {
    const std::size_t n = std::min(chunk.size(), kBundleBytes - written);
    for (std::size_t i = 0; i < n; i += 8) {
      auto value = random();
      // The min keeps the last copy of a chunk inside n when n is not a multiple of 8.
      std::memcpy(chunk.data() + i, &value, std::min<std::size_t>(8, n - i));
    }
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    hash.update(std::string_view(chunk.data(), n));
  }
  return path.string();
}

void BM_UploadLargeBundle(benchmark::State& state) {
  fakes::GoogleSession session;
  fakes::Sha256 hash;
  const std::string path = write_bundle(session.dir, hash);
  const std::string sha256 = hash.hex();
  const std::string edit = commands::create_edit(session.ctx, "com.example.app").value()["id"].get<std::string>();
  long growth_kb = 0;
  for (auto _ : state) {
    // Resetting the peak and reading the resident size stay outside the timed region, so only the
    // upload itself is measured.
    state.PauseTiming();
    if (!fakes::reset_peak_memory())
      state.SkipWithError("cannot reset the peak resident size");
    const long before = fakes::status_kb("VmRSS");
    state.ResumeTiming();
    auto uploaded = commands::upload_bundle(session.ctx, "com.example.app", edit, path);
    state.PauseTiming();
    // Growth is the peak resident size after the upload minus the resident size before it, and the
    // largest value over all iterations is kept.
    growth_kb = std::max(growth_kb, fakes::status_kb("VmHWM") - before);
    if (!uploaded)
      state.SkipWithError(uploaded.error().c_str());
    auto bundles = session.fake.bundles();
    // A matching digest and length show that the fake received the bundle's exact bytes.
    if (bundles.empty() || bundles.back().sha256 != sha256 || bundles.back().length != kBundleBytes)
      state.SkipWithError("the fake did not receive the bundle's exact bytes");
    state.ResumeTiming();
  }
  state.counters["bundle_MB"] = static_cast<double>(kBundleBytes) / 1e6;
  // The sizes are read in kB; multiplying by 1024 gives bytes, and dividing by 1e6 gives decimal
  // MB.
  state.counters["peak_rss_growth_MB"] = static_cast<double>(growth_kb) * 1024 / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBundleBytes));
}
BENCHMARK(BM_UploadLargeBundle)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

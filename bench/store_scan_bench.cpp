// The search page scan over pages of several megabytes: ordinary result pages and pages built to
// make a naive scan quadratic (openings with no closing, long white space before a closing).
// Time per byte should stay flat as the page grows.
#include <benchmark/benchmark.h>

#include <string>

#include "storepages/public_listing.h"
#include "storepages/store_search.h"

namespace {

using namespace kestrava;

std::string repeat_to(std::size_t size, const std::string& unit) {
  std::string page;
  page.reserve(size + unit.size());
  while (page.size() < size) page += unit;
  return page;
}

// `tiles` result tiles spread evenly over markup and script text of `size` bytes.
std::string result_page(std::size_t size, int tiles) {
  const std::string filler_unit =
      "<div class=\"c\"><span>text</span></div><script>x=[1,2,\"a\"];</script>\n";
  const std::size_t gap = size / static_cast<std::size_t>(tiles);
  std::string page;
  page.reserve(size + 1024);
  for (int i = 0; i < tiles; ++i) {
    page += repeat_to(gap, filler_unit);
    page += "<div role=\"listitem\" aria-label=\"Sample App " + std::to_string(i) +
            "\"><a href=\"/store/apps/details?id=com.sample.app" + std::to_string(i) +
            "\"><span class=\"t\">Sample App</span>" + std::string(200, ' ') + "</a></div>\n";
  }
  return page;
}

void run_scan(benchmark::State& state, const std::string& page, std::size_t limit) {
  for (auto _ : state) {
    auto results = storepages::scan_search_page(page, limit);
    benchmark::DoNotOptimize(results);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
}

constexpr std::int64_t kMiB = 1 << 20;

// Twenty tiles: the primary scan walks the whole page, no fallback.
void BM_ResultPage(benchmark::State& state) {
  run_scan(state, result_page(static_cast<std::size_t>(state.range(0)), 20), 50);
}
BENCHMARK(BM_ResultPage)->RangeMultiplier(2)->Range(kMiB, 16 * kMiB)->Complexity(benchmark::oN);

// Three tiles: the primary scan and all three fallback passes walk the whole page.
void BM_FewResultsWithFallback(benchmark::State& state) {
  run_scan(state, result_page(static_cast<std::size_t>(state.range(0)), 3), 50);
}
BENCHMARK(BM_FewResultsWithFallback)
    ->RangeMultiplier(2)
    ->Range(kMiB, 16 * kMiB)
    ->Complexity(benchmark::oN);

// Markers whose ids never end: every marker would otherwise search to the end of the page.
void BM_MarkersWithoutTerminator(benchmark::State& state) {
  run_scan(state, repeat_to(static_cast<std::size_t>(state.range(0)), "/store/apps/details?id=x"),
           50);
}
BENCHMARK(BM_MarkersWithoutTerminator)
    ->RangeMultiplier(2)
    ->Range(kMiB, 16 * kMiB)
    ->Complexity(benchmark::oN);

// Script literal openings with no closing pair, which the fallback scan meets on every opening.
void BM_FallbackWithoutEnd(benchmark::State& state) {
  run_scan(state, repeat_to(static_cast<std::size_t>(state.range(0)), ",[\"com.x\\x"), 50);
}
BENCHMARK(BM_FallbackWithoutEnd)
    ->RangeMultiplier(2)
    ->Range(kMiB, 16 * kMiB)
    ->Complexity(benchmark::oN);

// Many openings sharing one distant closing, with white space before it.
void BM_SharedDistantClosing(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::string page = repeat_to(size / 2, ",[\"com.ab ");
  page += std::string(size / 2, ' ');
  page += "\"]";
  run_scan(state, page, 50);
}
BENCHMARK(BM_SharedDistantClosing)
    ->RangeMultiplier(2)
    ->Range(kMiB, 16 * kMiB)
    ->Complexity(benchmark::oN);

void BM_DetailsPage(benchmark::State& state) {
  const std::string page =
      repeat_to(static_cast<std::size_t>(state.range(0)), "<div class=\"c\">text</div>\n") +
      "<meta property=\"og:title\" content=\"Sample\">\"ratingValue\":\"4.5\"";
  for (auto _ : state) {
    auto listing = storepages::parse_listing_page("com.sample", page);
    benchmark::DoNotOptimize(listing);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_DetailsPage)->RangeMultiplier(2)->Range(kMiB, 16 * kMiB)->Complexity(benchmark::oN);

// A details page whose title, developer and install count run from their markers to the end of
// the page, in control characters (written out as six bytes each in the answer): the answer the
// page gets, as the bridge writes it. The counter gives its size.
void BM_DetailsPageLongValues(benchmark::State& state) {
  const std::string page = "<title>>Downloads</div>\"author\":{\"name\":\"" +
                           std::string(static_cast<std::size_t>(state.range(0)), '\x01') +
                           "+, - Apps on Google Play</title></div>\"";
  std::size_t answer = 0;
  for (auto _ : state) {
    const std::string written = storepages::parse_listing_page("com.sample", page).dump();
    answer = written.size();
    benchmark::DoNotOptimize(written);
  }
  state.counters["answer_bytes"] = static_cast<double>(answer);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_DetailsPageLongValues)->RangeMultiplier(4)->Range(kMiB, 16 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

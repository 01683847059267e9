// The kanji cards' data on Debian's KANJIDIC2: loading it, its resident memory, and a card's
// lookup. Without the file it reports that and runs nothing.
#include "kanji/kanji_dictionary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

long resident_kb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

using Clock = std::chrono::steady_clock;

void BM_KanjiLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto d = KanjiDictionary::load();
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}

// What the loaded kanji add to the process, once the reader's buffers are gone.
void BM_KanjiMemory(benchmark::State& state) {
  double added_mb = 0;
  for (auto _ : state) {
    const long before = resident_kb();
    auto d = KanjiDictionary::load();
    const long after = resident_kb();
    added_mb = static_cast<double>(after - before) / 1024.0;
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.counters["rss_mb"] = added_mb;
}

// One card's data: every code point from U+4E00 to U+9FFF (most of them kanji of the file,
// the rest misses), each lookup timed on its own.
void BM_KanjiLookup(benchmark::State& state) {
  static const auto d = KanjiDictionary::load();
  std::vector<double> ms;
  std::size_t found = 0;
  for (auto _ : state) {
    ms.clear();
    found = 0;
    for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) {
      const auto start = Clock::now();
      const auto k = d->find(c);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      found += k.has_value();
      benchmark::DoNotOptimize(k);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["found"] = static_cast<double>(found);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::exists(KanjiDictionary::KANJIDIC_PATH)) {
    std::printf("%s is not installed: no kanji benchmark runs.\n", KanjiDictionary::KANJIDIC_PATH);
    return 0;
  }
  // Memory first, while the process holds nothing else of the file.
  benchmark::RegisterBenchmark("BM_KanjiMemory", BM_KanjiMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_KanjiLoad", BM_KanjiLoad)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_KanjiLookup", BM_KanjiLookup)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

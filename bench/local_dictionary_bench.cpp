// The local dictionary on Debian's EDICT: loading it, its resident memory, and searches over
// 1,000 keywords taken from it (edict_keywords.txt). Without the file it reports that and
// runs nothing.
#include "judgement.h"
#include "local_dictionary/local_dictionary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Keyword {
  std::string kind;  // kanji, kana, romaji, english
  std::string text;
};

std::vector<Keyword> keywords() {
  std::vector<Keyword> out;
  std::ifstream in(VELMORI_BENCH_DIR "/edict_keywords.txt");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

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

const LocalDictionary& dictionary() {
  static const auto loaded = LocalDictionary::load();
  return *loaded;
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Times each call on its own and reports the median and the slowest in milliseconds; the
// iteration time is the whole list.
template <class Call>
void timed_each(benchmark::State& state, const std::vector<std::string>& inputs, Call&& call) {
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (const std::string& input : inputs) {
      const auto start = Clock::now();
      call(input);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  state.counters["median_ms"] = median(ms);
  state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  state.counters["keywords"] = static_cast<double>(inputs.size());
}

std::vector<std::string> of_kinds(std::initializer_list<const char*> kinds) {
  std::vector<std::string> out;
  for (const Keyword& k : keywords())
    if (std::find(kinds.begin(), kinds.end(), k.kind) != kinds.end()) out.push_back(k.text);
  return out;
}

void BM_LocalDictionaryLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto d = LocalDictionary::load();
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    d.reset();  // freeing is no part of the start
    state.ResumeTiming();
  }
}

// The same without the MeCab dictionary: the difference is what word costs and the analyser
// add to the start.
void BM_LocalDictionaryLoadWithoutMecab(benchmark::State& state) {
  for (auto _ : state) {
    auto d = LocalDictionary::load(LocalDictionary::EDICT_PATH, "");
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}

// What the loaded dictionary adds to the process: resident memory after the load and its
// transient buffers are gone, against before.
void BM_LocalDictionaryMemory(benchmark::State& state, const char* mecab_dir) {
  double added_mb = 0;
  for (auto _ : state) {
    const long before = resident_kb();
    auto d = LocalDictionary::load(LocalDictionary::EDICT_PATH, mecab_dir);
    // A split, so that the analyser's pages in use count too.
    benchmark::DoNotOptimize(d->api_page("今日はいい天気ですね", 1));
    const long after = resident_kb();
    added_mb = static_cast<double>(after - before) / 1024.0;
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.counters["rss_mb"] = added_mb;
}

void BM_LocalDictionaryQuery(benchmark::State& state) {
  const auto inputs = of_kinds({"kanji", "kana", "romaji"});
  dictionary();
  timed_each(state, inputs, [](const std::string& k) { benchmark::DoNotOptimize(dictionary().search(k, 1)); });
}

void BM_LocalDictionaryEnglish(benchmark::State& state) {
  const auto inputs = of_kinds({"english"});
  dictionary();
  timed_each(state, inputs, [](const std::string& k) { benchmark::DoNotOptimize(dictionary().search(k, 1)); });
}

// Each keystroke of the kana and kanji keywords: the text typed so far, one character more
// each time.
void BM_LocalDictionaryCompletions(benchmark::State& state) {
  std::vector<std::string> typed;
  for (const std::string& k : of_kinds({"kanji", "kana"})) {
    for (std::size_t end = 1; end <= k.size(); ++end)
      if (end == k.size() || (static_cast<unsigned char>(k[end]) & 0xC0) != 0x80) typed.push_back(k.substr(0, end));
  }
  dictionary();
  timed_each(state, typed, [](const std::string& k) { benchmark::DoNotOptimize(dictionary().completions(k)); });
}

// Texts pasted whole: sentences of about 40 characters, split into words.
void BM_LocalDictionarySentence(benchmark::State& state) {
  const std::vector<std::string> inputs = {
      "今日はとてもいい天気なので、友達と一緒に駅の近くの大きな公園へ散歩に行きました。",
      "日本語を勉強している留学生は毎日新しい言葉を十個ずつ覚えなければなりません。",
      "駅の前の小さな喫茶店で待っていますから、仕事が終わったらすぐに連絡してください。",
  };
  dictionary();
  timed_each(state, inputs, [](const std::string& k) { benchmark::DoNotOptimize(dictionary().api_page(k, 1)); });
}

// The judgement set's score by kind (percent of queries with the expected word first), the
// same figure the test keeps a floor on; the time is the whole set.
void BM_LocalDictionaryJudgement(benchmark::State& state) {
  const auto queries = judgement::load(VELMORI_BENCH_DIR "/judgement_set.tsv");
  dictionary();
  judgement::Result result;
  for (auto _ : state) result = judgement::score(dictionary(), queries);
  for (const auto& [kind, s] : result.by_kind) state.counters["pct_" + kind] = s.percent();
  state.counters["pct_all"] = result.all.percent();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::exists(LocalDictionary::EDICT_PATH)) {
    std::printf("%s is not installed: no local dictionary benchmark runs.\n", LocalDictionary::EDICT_PATH);
    return 0;
  }
  // Memory first, while the process holds nothing else of the dictionary.
  // --without-mecab: the memory of a load without the MeCab dictionary, in a process of its own.
  const bool without_mecab = argc > 1 && std::strcmp(argv[argc - 1], "--without-mecab") == 0;
  benchmark::RegisterBenchmark(without_mecab ? "BM_LocalDictionaryMemoryWithoutMecab" : "BM_LocalDictionaryMemory",
                               BM_LocalDictionaryMemory, without_mecab ? "" : LocalDictionary::MECAB_DIR)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  if (without_mecab) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  benchmark::RegisterBenchmark("BM_LocalDictionaryLoad", BM_LocalDictionaryLoad)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryLoadWithoutMecab", BM_LocalDictionaryLoadWithoutMecab)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryQuery", BM_LocalDictionaryQuery)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryEnglish", BM_LocalDictionaryEnglish)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionarySentence", BM_LocalDictionarySentence)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryJudgement", BM_LocalDictionaryJudgement)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryCompletions", BM_LocalDictionaryCompletions)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

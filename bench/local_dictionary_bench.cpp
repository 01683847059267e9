// The local dictionary on Debian's EDICT: loading it, its resident memory, and searches over
// 1,000 keywords taken from it (edict_keywords.txt). Without the file it reports that and
// runs nothing.
#include "generated_table.h"
#include "judgement.h"
#include "local_dictionary/local_dictionary.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

long status_kb(const char* name) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, name, std::strlen(name)) == 0) kb = std::atol(line + std::strlen(name));
  std::fclose(f);
  return kb;
}

long resident_kb() { return status_kb("VmRSS:"); }

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A cache folder of this run, with the index file built once.
const std::string& index_dir() {
  static const std::string dir = [] {
    const fs::path path = fs::temp_directory_path() / ("velmori-bench-index-" + std::to_string(::getpid()));
    fs::create_directories(path);
    LocalDictionary::load(LocalDictionary::EDICT_PATH, LocalDictionary::MECAB_DIR, path.string());
    return path.string();
  }();
  return dir;
}

std::string index_file() { return index_dir() + "/" + LocalDictionary::INDEX_FILE_NAME; }

// The dictionary as the program has it: searched in place from its index file.
const LocalDictionary& dictionary() {
  static const auto loaded = LocalDictionary::load(LocalDictionary::EDICT_PATH, LocalDictionary::MECAB_DIR, index_dir());
  return *loaded;
}

// The same built in memory, as without a cache folder, for the searches' before and after.
const LocalDictionary& in_memory() {
  static const auto loaded = LocalDictionary::load();
  return *loaded;
}

const LocalDictionary& of_kind(bool mapped) { return mapped ? dictionary() : in_memory(); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `argv` to its end with its output in `out` (none: to /dev/null); the wall time from
// the spawn in ms.
double run(std::vector<std::string> args, std::string* out = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out)
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed: " + text);
  if (out) *out = text;
  return ms;
}

double field(const std::string& out, const std::string& name) {
  std::istringstream in(out);
  std::string word;
  while (in >> word)
    if (word == name && in >> word) return std::stod(word);
  throw std::runtime_error("no " + name + " in: " + out);
}

// A fresh process that loads the dictionary from its index file, then (with a keyword)
// answers one search, and reports its memory.
int ready_child(const std::string& dir, const char* keyword) {
  const long anon_before = status_kb("RssAnon:");
  const auto d = LocalDictionary::load(LocalDictionary::EDICT_PATH, LocalDictionary::MECAB_DIR, dir);
  if (!d->mapped()) return 3;
  if (keyword != nullptr && d->search(keyword, 1).entries.empty()) return 4;
  std::printf("anon_kb %ld rss_kb %ld\n", status_kb("RssAnon:") - anon_before, resident_kb());
  std::fflush(stdout);
  _exit(0);  // freeing is no part of the measure
}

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

// One pass first, untimed: the two ways of holding the index are compared warm (the first
// search after a start is BM_IndexFirstSearch).
void warm(const LocalDictionary& d, const std::vector<std::string>& inputs) {
  for (const std::string& k : inputs) benchmark::DoNotOptimize(d.search(k, 1));
}

void BM_LocalDictionaryQuery(benchmark::State& state, bool mapped) {
  const auto inputs = of_kinds({"kanji", "kana", "romaji"});
  const LocalDictionary& d = of_kind(mapped);
  warm(d, inputs);
  timed_each(state, inputs, [&d](const std::string& k) { benchmark::DoNotOptimize(d.search(k, 1)); });
}

void BM_LocalDictionaryEnglish(benchmark::State& state, bool mapped) {
  const auto inputs = of_kinds({"english"});
  const LocalDictionary& d = of_kind(mapped);
  warm(d, inputs);
  timed_each(state, inputs, [&d](const std::string& k) { benchmark::DoNotOptimize(d.search(k, 1)); });
}

// Tags and wildcards: the judgement set's, and the heaviest forms (a tag alone, a leading
// star, an English wildcard, a code without a feature of its own, a pattern that matches
// nothing), after one untimed pass that makes what they need.
void BM_LocalDictionaryTagsAndWildcards(benchmark::State& state) {
  std::vector<std::string> inputs = {"#common", "#verb", "#noun", "#v5k", "#adj-i #common", "*べる", "*ing*",
                                     "*る",     "*zzq*", "to e*",  "た?る", "*ん*",           "#common #verb た*"};
  for (const auto& q : judgement::load(VELMORI_BENCH_DIR "/judgement_set.tsv"))
    if (q.kind == "tag" || q.kind == "wildcard") inputs.push_back(q.text);
  const LocalDictionary& d = of_kind(true);
  warm(d, inputs);
  timed_each(state, inputs, [&d](const std::string& k) { benchmark::DoNotOptimize(d.search(k, 1)); });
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

// The same for the team's table of inflected forms, by kind.
void BM_LocalDictionaryInflection(benchmark::State& state) {
  const auto queries = judgement::load(VELMORI_BENCH_DIR "/inflection_set.tsv");
  dictionary();
  judgement::Result result;
  for (auto _ : state) result = judgement::score(dictionary(), queries);
  for (const auto& [kind, s] : result.by_kind) state.counters["pct_" + kind] = s.percent();
  state.counters["pct_all"] = result.all.percent();
}

// The generated table (generated_words.tsv through conjugator.cpp): the share of forms that lead
// back to their word first (a variant counted), with the word second or third after the form's
// own entry, the empty pages, and the slowest of its searches.
void BM_LocalDictionaryGenerated(benchmark::State& state) {
  const auto words = conjugator::load_words(VELMORI_BENCH_DIR "/generated_words.tsv");
  dictionary();
  generated::Result result;
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    result = generated::score(dictionary(), words, &ms);
  }
  state.counters["pct_first"] = result.all.percent(result.all.first);
  state.counters["pct_first_own_word"] =
      result.all.percent(result.all.first - result.all.variant - result.all.homograph);
  state.counters["pct_near"] = result.all.percent(result.all.near_first);
  state.counters["pct_empty"] = result.all.percent(result.all.empty);
  state.counters["forms"] = result.all.total;
  state.counters["median_ms"] = median(ms);
  state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

// The slowest search of the judgement set and of the inflection table.
void BM_LocalDictionaryWorstQuery(benchmark::State& state) {
  std::vector<std::string> inputs;
  for (const char* set : {"/judgement_set.tsv", "/inflection_set.tsv"})
    for (const auto& q : judgement::load(std::string(VELMORI_BENCH_DIR) + set)) inputs.push_back(q.text);
  dictionary();
  warm(dictionary(), inputs);
  timed_each(state, inputs, [](const std::string& k) { benchmark::DoNotOptimize(dictionary().api_page(k, 1)); });
}

// From the exec of a fresh process to its dictionary ready (mapped and checked), against
// `cat` of the index file to /dev/null in the same run.
void BM_IndexReady(benchmark::State& state, const char* keyword) {
  const std::string dir = index_dir();
  std::vector<double> ready, cat;
  std::string out;
  for (auto _ : state) {
    std::vector<std::string> args = {"/proc/self/exe", "--ready-child", dir};
    if (keyword != nullptr) args.emplace_back(keyword);
    const double ms = run(args, &out);
    state.SetIterationTime(ms / 1e3);
    ready.push_back(ms);
    cat.push_back(run({"cat", index_file()}));
  }
  state.counters["cat_ms"] = median(cat);
  state.counters["ratio_to_cat"] = median(ready) / median(cat);
  state.counters["anon_mb"] = field(out, "anon_kb") / 1024.0;
  state.counters["rss_mb"] = field(out, "rss_kb") / 1024.0;
}

// The first start: EDICT read and indexed, the file written, renamed and mapped.
void BM_IndexBuild(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("velmori-bench-build-" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
    auto d = LocalDictionary::load(LocalDictionary::EDICT_PATH, LocalDictionary::MECAB_DIR, dir.string());
    state.PauseTiming();
    if (!d->mapped()) state.SkipWithError("the index file was not written");
    d.reset();
    state.ResumeTiming();
  }
  const double file = static_cast<double>(fs::file_size(dir / LocalDictionary::INDEX_FILE_NAME));
  const double edict = static_cast<double>(fs::file_size(LocalDictionary::EDICT_PATH));
  state.counters["file_mb"] = file / (1 << 20);
  state.counters["edict_mb"] = edict / (1 << 20);
  state.counters["ratio_to_edict"] = file / edict;
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--ready-child") == 0) return ready_child(argv[2], argc > 3 ? argv[3] : nullptr);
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
  benchmark::RegisterBenchmark("BM_IndexBuild", BM_IndexBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IndexReady", BM_IndexReady, nullptr)
      ->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IndexFirstSearch", BM_IndexReady, "食べました")
      ->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (const bool mapped : {true, false}) {
    const std::string how = mapped ? "/mapped" : "/in_memory";
    benchmark::RegisterBenchmark(("BM_LocalDictionaryQuery" + how).c_str(), BM_LocalDictionaryQuery, mapped)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_LocalDictionaryEnglish" + how).c_str(), BM_LocalDictionaryEnglish, mapped)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_LocalDictionaryTagsAndWildcards", BM_LocalDictionaryTagsAndWildcards)
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionarySentence", BM_LocalDictionarySentence)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryJudgement", BM_LocalDictionaryJudgement)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryInflection", BM_LocalDictionaryInflection)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryGenerated", BM_LocalDictionaryGenerated)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryWorstQuery", BM_LocalDictionaryWorstQuery)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LocalDictionaryCompletions", BM_LocalDictionaryCompletions)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(fs::temp_directory_path() / ("velmori-bench-index-" + std::to_string(::getpid())), error);
  return 0;
}

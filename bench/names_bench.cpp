// The names of Debian's ENAMDICT: the index file's first build and size, a fresh process
// ready with it, and what the names add to a search. Without the file it runs nothing.
#include "names/name_dictionary.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& index_dir() {
  static const fs::path dir = fs::temp_directory_path() / ("velmori-bench-names-" + std::to_string(::getpid()));
  return dir;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The first start: ENAMDICT read and indexed, the file written, renamed and mapped.
void BM_NamesBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(index_dir());
    state.ResumeTiming();
    auto names = NameDictionary::load(NameDictionary::ENAMDICT_PATH, index_dir().string());
    if (!names->mapped()) state.SkipWithError("the index file was not written");
  }
  const double file = static_cast<double>(fs::file_size(index_dir() / NameDictionary::INDEX_FILE_NAME));
  const double enamdict = static_cast<double>(fs::file_size(NameDictionary::ENAMDICT_PATH));
  state.counters["file_mb"] = file / (1 << 20);
  state.counters["ratio"] = file / enamdict;
}

// From the spawn of a fresh process to its names ready (mapped and checked).
void BM_NamesReady(benchmark::State& state) {
  NameDictionary::load(NameDictionary::ENAMDICT_PATH, index_dir().string());
  std::string self = "/proc/self/exe", flag = "--ready-child", dir = index_dir().string();
  char* argv[] = {self.data(), flag.data(), dir.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) state.SkipWithError("cannot start");
    int status = 0;
    waitpid(pid, &status, 0);
    state.SetIterationTime(ms_since(start) / 1e3);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the child failed");
  }
}

// What the names add to a search: the names of each keyword, as a search's last portion asks.
void BM_NamesSearch(benchmark::State& state) {
  const auto names = NameDictionary::load(NameDictionary::ENAMDICT_PATH, index_dir().string());
  std::vector<std::string> keywords = {"田中", "渋谷", "新宿駅", "任天堂", "たなか", "しぶや", "佐藤", "鈴木",
                                       "東京", "大阪", "京都", "山田", "ねこ", "食べる", "今日", "犬"};
  std::ifstream in(VELMORI_BENCH_DIR "/edict_keywords.txt");
  for (std::string line; std::getline(in, line);)
    if (const std::size_t tab = line.find('\t'); tab != std::string::npos) keywords.push_back(line.substr(tab + 1));
  for (const auto& k : keywords) benchmark::DoNotOptimize(names->search(k));
  std::vector<double> each;
  for (auto _ : state) {
    each.clear();
    for (const auto& k : keywords) {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(names->search(k));
      each.push_back(ms_since(start));
    }
  }
  std::sort(each.begin(), each.end());
  state.counters["median_ms"] = each[each.size() / 2];
  state.counters["max_ms"] = each.back();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ready-child") == 0)
    return NameDictionary::load(NameDictionary::ENAMDICT_PATH, argv[2])->mapped() ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (!fs::exists(NameDictionary::ENAMDICT_PATH)) {
    std::printf("%s is not installed: no names benchmark runs.\n", NameDictionary::ENAMDICT_PATH);
    return 0;
  }
  benchmark::RegisterBenchmark("BM_NamesBuild", BM_NamesBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_NamesReady", BM_NamesReady)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_NamesSearch", BM_NamesSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(index_dir(), error);
  return 0;
}

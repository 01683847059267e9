// The core's hot paths: the search-page parser, example attachment with the display rows,
// and the translation cache (load, save, lookup).
#include "bench_data.h"

#include "dictionary/example_attachment.h"
#include "dictionary/search_page.h"
#include "view/display_rows.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <memory>
#include <string>

namespace {

constexpr int PAGE_BLOCKS = 20;
constexpr int SENSES = 5;
constexpr int EXAMPLES = 3;
// A lower bound for the page, reached by adding name blocks after the 20 headword blocks.
constexpr std::size_t PAGE_BYTES = 500 * 1024;
constexpr int VIEW_ENTRIES = 200;
constexpr std::size_t CACHE_ENTRIES = 100000;
constexpr std::size_t CACHED_TEXTS = 2000;

// The sizes are compared before the elements, so no index runs past the shorter list. Order
// counts: the same blocks in another order are not equal.
bool same_blocks(const std::vector<ExampleBlock>& a, const std::vector<ExampleBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].senses.size() != b[i].senses.size()) return false;
    for (std::size_t s = 0; s < a[i].senses.size(); ++s)
      if (a[i].senses[s].def != b[i].senses[s].def ||
          a[i].senses[s].examples != b[i].senses[s].examples)
        return false;
  }
  return true;
}

void BM_ParseWordPage(benchmark::State& state) {
  const std::string page = bench_data::search_page(0, PAGE_BLOCKS, SENSES, EXAMPLES, PAGE_BYTES);
  // Checked once before the timed loop, so a parser that is quick because it loses blocks ends in
  // an error instead of a good figure, and the check costs no measured time.
  if (!same_blocks(parse_word_page(page), bench_data::blocks(0, PAGE_BLOCKS, SENSES, EXAMPLES))) {
    state.SkipWithError("the parser does not give the blocks the page was made from");
    return;
  }
  for (auto _ : state) {
    // The blocks are destroyed at the end of each pass, so freeing them is part of the time.
    auto blocks = parse_word_page(page);
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["page_kb"] = static_cast<double>(page.size()) / 1024.0;
  // Bytes over all passes, from which the library works out the throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseWordPage)->Unit(benchmark::kMillisecond);

// libxml2's parse of the same page alone: what parse_word_page adds is the difference.
void BM_LibxmlParse(benchmark::State& state) {
  // The arguments have to stay the same as in BM_ParseWordPage, or the two times could not be
  // subtracted.
  const std::string page = bench_data::search_page(0, PAGE_BLOCKS, SENSES, EXAMPLES, PAGE_BYTES);
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                        HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE);
    benchmark::DoNotOptimize(doc);
    // Freed inside the loop: the tree would otherwise leak on each pass, and its release belongs
    // to the cost being compared.
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_LibxmlParse)->Unit(benchmark::kMillisecond);

void BM_AttachAndBuildView(benchmark::State& state) {
  // Declared before the translator, so it is destroyed after it and the folder outlives the object
  // that has its cache file there.
  const bench_data::TempHome home;
  const auto entries = bench_data::entries(0, VIEW_ENTRIES, SENSES);
  const auto blocks = bench_data::blocks(0, VIEW_ENTRIES, SENSES, EXAMPLES);
  bench_data::LocalTranslator translator(home.file("cache.json"));
  {
    // One pass through the engine puts every text into the cache.
    auto warm_entries = entries;
    // Copies, so that the timed passes start from entries and blocks without examples attached.
    auto warm_blocks = blocks;
    attach_examples(warm_entries, warm_blocks);
    build_view(warm_entries, translator);
  }
  // The warm-up has asked the engine, so the count does not start from zero; the check after the
  // loop looks for any increase over this value.
  const std::size_t calls = translator.engine_calls;
  // The search state keeps its entries and blocks, and the rows go on to the window: their
  // copies and their ends are outside the measure.
  std::vector<DictionaryEntry> work_entries;
  std::vector<ExampleBlock> work_blocks;
  std::vector<DisplayRow> view;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs fresh entries, or the examples would be attached to entries that already
    // have them. Assigning over the old values also frees them while the clock is stopped.
    work_entries = entries;
    work_blocks = blocks;
    view.clear();
    state.ResumeTiming();
    attach_examples(work_entries, work_blocks);
    view = build_view(work_entries, translator);
    benchmark::DoNotOptimize(view);
  }
  const std::size_t rows = view.size();
  // Either sign shows that the engine answered during the timed passes, and the figure would then
  // not be one for cached texts.
  if (translator.engine_calls != calls || translator.last_engine != "cache")
    state.SkipWithError("a text was not in the cache");
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AttachAndBuildView)->Unit(benchmark::kMillisecond);

// A cache file of 100,000 entries, written once per run.
class CacheHome {
 public:
  // The folder is a member and exists before this body runs, so path() can be used here.
  CacheHome() { bench_data::write_file(path(), bench_data::cache_file(CACHE_ENTRIES)); }
  std::string path() const { return _home.file(Translator::CACHE_FILE_NAME); }

 private:
  bench_data::TempHome _home;
};

void BM_TranslatorLoad(benchmark::State& state) {
  const CacheHome home;
  std::size_t loaded = 0;
  for (auto _ : state) {
    // Held by pointer so that the translator can be destroyed at a chosen moment, with the clock
    // stopped; only the loading is timed.
    auto translator = std::make_unique<bench_data::LocalTranslator>(home.path());
    loaded = translator->cache_size();
    state.PauseTiming();
    translator.reset();
    state.ResumeTiming();
  }
  if (loaded != CACHE_ENTRIES) state.SkipWithError("the cache file did not load whole");
  state.counters["entries"] = static_cast<double>(loaded);
}
BENCHMARK(BM_TranslatorLoad)->Unit(benchmark::kMillisecond);

// _save_cache through its public path: one new text, answered in-process, then the write,
// fsync and rename of the whole file.
void BM_SaveCache(benchmark::State& state) {
  const CacheHome home;
  // The file is loaded here, outside the loop, so its cost is not counted as saving.
  bench_data::LocalTranslator translator(home.path());
  std::size_t n = 0;
  for (auto _ : state) {
    // The counter makes each text new, so no pass can be answered from an earlier one. One text
    // makes one batch, which is why engine_calls has to equal n at the end.
    auto out = translator.translate_many({"a text never seen before, number " + std::to_string(n++)});
    benchmark::DoNotOptimize(out);
  }
  if (translator.engine_calls != n) state.SkipWithError("the engine was not asked");
  state.counters["entries"] = static_cast<double>(translator.cache_size());
}
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond);

void BM_TranslateManyCached(benchmark::State& state) {
  const CacheHome home;
  bench_data::LocalTranslator translator(home.path());
  std::vector<std::string> texts;
  // Steps of 37 spread the keys over the cache instead of taking neighbours. The last index is
  // 1999 * 37 = 73963, below 100000, so the keys are all different and all in the file.
  for (std::size_t i = 0; i < CACHED_TEXTS; ++i) texts.push_back(bench_data::cache_key(i * 37 % CACHE_ENTRIES));
  for (auto _ : state) {
    auto out = translator.translate_many(texts);
    benchmark::DoNotOptimize(out);
  }
  // No warm-up is needed here, since the keys come from the file itself; a single engine call
  // therefore means that a lookup failed.
  if (translator.engine_calls != 0 || translator.last_engine != "cache")
    state.SkipWithError("a text was not in the cache");
}
BENCHMARK(BM_TranslateManyCached)->Unit(benchmark::kMicrosecond);

}  // namespace

/*
 * Checks a source that loads its dictionary in the background and hands out search results one
 * page at a time, keeping a text record of the pages fetched. The loader is passed in as a
 * function, so a test can hold it back with a promise or a gate, count its runs or make it fail. A
 * fetch waits for the load to end, then gives entries or throws SourceUnavailable.
 */
#include "local_dictionary/local_source.h"

#include "common/errors.h"
#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <future>
#include <sstream>
#include <thread>

namespace {

using ::testing::HasSubstr;
using nlohmann::json;

// 45 entries that start with テスト: pages of 20, 20 and 5.
std::shared_ptr<const LocalDictionary> dictionary() {
  // Built once and shared: each call returns the same pointer, which a test below compares. C++
  // lets only one thread run the initializer, even when loaders call this from several.
  static const auto loaded = [] {
    std::string text = "犬 [いぬ] /(n) dog/(P)/\n";
    // All 45 lines share the reading てすと, and lines that share a form and have the same glosses
    // join into one entry; the number in the gloss keeps them apart.
    for (int n = 1; n <= 45; ++n) text += "テスト" + std::to_string(n) + " [てすと] /(n) test word " + std::to_string(n) + "/\n";
    return LocalDictionary::from_bytes(encode_as(text, "EUC-JP"));
  }();
  return loaded;
}

LocalSource::Loader ready() {
  return [] { return dictionary(); };
}

// The records of a received-data text: page header and parsed body.
std::vector<std::pair<std::string, json>> records(const std::string& text) {
  std::vector<std::pair<std::string, json>> out;
  std::istringstream lines(text);
  // A record is two lines, so the body must be written without line breaks; parse throws on a body
  // that was cut.
  for (std::string head, body; std::getline(lines, head) && std::getline(lines, body);)
    out.emplace_back(head, json::parse(body));
  return out;
}

TEST(LocalSource, APortionIsOnePageAndTheRecordHoldsItAsTheApiPage) {
  LocalSource source(ready(), "fixture");
  EXPECT_FALSE(source.has_examples());
  EXPECT_EQ(source.last_json(), "");

  int next_page = 1;
  // The page number still moves on at the end: the third portion gives next_page 4 along with
  // exhausted, while a search with no result leaves next_page at 1.
  const struct {
    std::size_t size;
    int next_page;
    bool exhausted;
  } portions[] = {{20, 2, false}, {20, 3, false}, {5, 4, true}};
  for (const auto& want : portions) {
    const FetchResult got = source.fetch_pages("テスト", next_page, true);
    EXPECT_EQ(got.entries.size(), want.size);
    EXPECT_EQ(got.next_page, want.next_page);
    EXPECT_EQ(got.exhausted, want.exhausted);
    EXPECT_TRUE(got.blocks.empty());
    EXPECT_EQ(got.example_error, "");
    EXPECT_EQ(json::parse(DictionaryEntry(got.entries).dump()), dictionary()->api_page("テスト", next_page)["data"]);
    next_page = got.next_page;
  }
  const auto saved = records(source.last_json());
  ASSERT_EQ(saved.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(saved[page - 1].first, "--- api page " + std::to_string(page) + " ---");
    EXPECT_EQ(saved[page - 1].second, dictionary()->api_page("テスト", page));
  }

  // No result: no entries, the same page next, and the empty page recorded all the same.
  source.reset();
  const FetchResult none = source.fetch_pages("xyzzy", 1, false);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_TRUE(none.exhausted);
  EXPECT_EQ(none.next_page, 1);
  EXPECT_EQ(source.last_json(), "--- api page 1 ---\n{\"meta\":{\"status\":200},\"data\":[]}");
}

TEST(LocalSource, TheRecordIsReadWhilePortionsLoad) {
  LocalSource source(ready(), "fixture");
  std::thread loading([&] {
    // The pages go 1, 2, 3, 1 and so on. A page fetched again is recorded again, so 20 rounds give
    // the 20 records that end the loop below.
    for (int round = 0; round < 20; ++round) source.fetch_pages("テスト", round % 3 + 1);
  });
  std::size_t seen = 0;
  while (seen < 20) {
    const auto saved = records(source.last_json());  // whole records only, or parse fails
    EXPECT_GE(saved.size(), seen);
    seen = saved.size();
  }
  // Joined before reset(), or a fetch still running could add its record after the clearing.
  loading.join();
  source.reset();
  EXPECT_EQ(source.last_json(), "");
}

TEST(LocalSource, APortionAskedForBeforeTheLoadEndsWaitsForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The loader blocks on the promise, so the source stays loading until set_value: no dictionary
  // yet, and no failure text either, which lets a caller tell waiting from failed.
  LocalSource source(
      [released] {
        released.wait();
        return dictionary();
      },
      "fixture");
  EXPECT_TRUE(source.loading());
  EXPECT_EQ(source.dictionary(), nullptr);
  EXPECT_EQ(source.unavailable(), "");

  auto portion = std::async(std::launch::async, [&] { return source.fetch_pages("犬"); });
  // A wait of 0 ms only asks for the state: timeout means that the fetch has not returned. It
  // needs std::launch::async, as a deferred call would report deferred instead.
  EXPECT_EQ(portion.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  const FetchResult got = portion.get();
  ASSERT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.entries[0]["japanese"][0]["word"], "犬");
  EXPECT_FALSE(source.loading());
  EXPECT_EQ(source.dictionary(), dictionary());
}

// A load behind a gate (the window's first paint) starts when the gate opens or when somebody
// waits for the dictionary, whichever comes first.
TEST(LocalSource, AGatedLoadStartsWhenOpenedOrWaitedFor) {
  const auto counting = [](std::shared_ptr<std::atomic<int>> loads) {
    return [loads] {
      ++*loads;
      return dictionary();
    };
  };
  for (const bool by_gate : {true, false}) {
    SCOPED_TRACE(by_gate ? "opened" : "waited for");
    auto loads = std::make_shared<std::atomic<int>>(0);
    auto gate = std::make_shared<StartGate>();
    LocalSource source(counting(loads), "fixture", {}, gate);
    EXPECT_TRUE(source.loading());
    EXPECT_EQ(loads->load(), 0) << "held back";
    if (by_gate) gate->open();
    // In the second round nobody calls open(), so wait_ready() itself has to open the gate, which
    // is_open() confirms below.
    ASSERT_NE(source.wait_ready(), nullptr);
    EXPECT_EQ(loads->load(), 1);
    EXPECT_TRUE(gate->is_open());
  }
}

TEST(LocalSource, GoingAwayDuringTheLoadDoesNotWaitForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The loader holds the flag and the future by value, as shared state, because it goes on running
  // after the source is gone.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    LocalSource source(
        [released, finished] {
          // Bounded, so a source that waits for its load fails here instead of hanging.
          released.wait_for(std::chrono::seconds(10));
          finished->store(true);
          return dictionary();
        },
        "fixture");
    EXPECT_TRUE(source.loading());
  }
  // Read before set_value, after which the loader may finish at any moment.
  EXPECT_FALSE(finished->load()) << "the source waited for its load";
  release.set_value();
}

TEST(LocalSource, AFailedLoadMakesEveryPortionFailWithTheFriendlyText) {
  TempDir dir;
  write_text_file(dir.file("empty"), "");
  for (const std::string& path : {std::string("/nonexistent/edict"), dir.path(), dir.file("empty")}) {
    SCOPED_TRACE(path);
    LocalSource source(path);
    EXPECT_EQ(source.wait_ready(), nullptr);
    EXPECT_FALSE(source.loading());
    EXPECT_THAT(source.unavailable(), HasSubstr("辞書ファイル " + path + " を読み込めませんでした。"));
    EXPECT_THAT(source.unavailable(), HasSubstr("edict パッケージが必要です"));
    // The second attempt shows that the failure lasts: it throws the same text again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        source.fetch_pages("犬");
        ADD_FAILURE() << "no failure";
      } catch (const SourceUnavailable& e) {
        EXPECT_EQ(e.what(), source.unavailable());
      }
    }
    EXPECT_EQ(source.last_json(), "");
  }

  // A loader that throws and one that returns null both end as a failure text, so a null from
  // wait_ready() comes with a reason in unavailable().
  LocalSource thrown([]() -> std::shared_ptr<const LocalDictionary> { throw std::bad_alloc(); }, "x");
  EXPECT_EQ(thrown.wait_ready(), nullptr);
  EXPECT_EQ(thrown.unavailable(), LocalSource::failure_text("x", "MemoryError: out of memory"));
  LocalSource nothing([] { return std::shared_ptr<const LocalDictionary>(); }, "y");
  EXPECT_EQ(nothing.wait_ready(), nullptr);
  EXPECT_EQ(nothing.unavailable(), LocalSource::failure_text("y", "DictionaryError: nothing loaded"));
}

}  // namespace

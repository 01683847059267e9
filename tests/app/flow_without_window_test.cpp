// The search flow driven as the pop-up drives it: no window, only hooks that record.
#include "app/poster.h"
#include "app/search_flow.h"
#include "app/status_texts.h"
#include "fake_services.h"

#include <QObject>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Two everyday words plus テスト1 to テスト25, encoded as EUC-JP. The numbered entries outnumber one
// portion: a search for テスト shows 20 at first and leaves 5 for more().
std::string excerpt_bytes() {
  std::string text;
  text += "食べる [たべる] /(v1,vt) to eat/(P)/\n";
  text += "猫 [ねこ] /(n) cat/(P)/\n";
  for (int n = 1; n <= 25; ++n) text += "テスト" + std::to_string(n) + " [てすと] /(n) test word " + std::to_string(n) + "/\n";
  return encode_as(text, "EUC-JP");
}

class FlowWithoutWindow : public ::testing::Test {
 protected:
  // Builds the sources and the flow, so a test calls it before touching flow. Without a loader the
  // dictionary is parsed here once and the default loader just hands it over; a test passes its
  // own loader to delay or break the loading.
  void make(LocalSource::Loader loader = {}) {
    if (!loader) {
      const auto dictionary = LocalDictionary::from_bytes(excerpt_bytes());
      loader = [dictionary] { return dictionary; };
    }
    sources.local = std::make_shared<LocalSource>(std::move(loader), "excerpt");
    sources.source = sources.local;
    TranslatorConfig translator;
    // All four origins lead to the fake server, so translation requests reach it whichever of
    // these services is used.
    translator.free_origin = translator.google_origin = services.origin();
    translator.deepl_free_origin = translator.deepl_origin = services.origin();
    translator.cache_file = false;
    // A pause the Translator asks for through this hook costs the test no time.
    translator.pause = [](double) {};
    sources.translator = std::make_shared<Translator>("", "", "auto", translator);
    // The kanji loader yields null, so these tests run without kanji data.
    sources.kanji = std::make_shared<KanjiSource>(
        KanjiSource::Loader([]() -> std::shared_ptr<const KanjiDictionary> { return nullptr; }), "none");
    SearchFlow::View view;
    view.status = [this](const std::string& text) { statuses.push_back(text); };
    // The last recorded status stands for the text a window would be showing.
    view.shown_status = [this] { return statuses.empty() ? std::string() : statuses.back(); };
    // Each call adds a whole list of rows, so the size of shown is the number of times the flow
    // showed something.
    view.show = [this](const std::vector<DisplayRow>& rows, std::optional<std::size_t>) { shown.push_back(rows); };
    view.refresh = [this] { ++refreshed; };
    view.prepare = [this] { ++prepared; };
    view.keep_english = [] { return false; };
    view.examples = [] { return false; };
    view.searched = [this](const std::string& word) { searched.push_back(word); };
    view.finished = [this] { ++finished; };
    flow = std::make_unique<SearchFlow>(sources, poster, "", std::move(view));
  }

  // Keeps the event loop running while it waits, so work handed to this thread can be done. False
  // means the flow was still busy after 20 seconds.
  bool wait_idle() {
    return QTest::qWaitFor([this] { return !flow->state().busy; }, 20000);
  }

  // Runs before the fixture's members are destroyed; the hooks write into those members.
  void TearDown() override { poster->shut(); }

  FakeServices services;
  // Declared before the poster, which holds its address, and therefore destroyed after it.
  QObject receiver;
  std::shared_ptr<Poster> poster = std::make_shared<Poster>(&receiver);
  SearchSources sources;
  std::unique_ptr<SearchFlow> flow;
  std::vector<std::string> statuses;
  std::vector<std::vector<DisplayRow>> shown;
  std::vector<std::string> searched;
  int refreshed = 0;
  int prepared = 0;
  int finished = 0;
};

TEST_F(FlowWithoutWindow, ASearchShowsItsFirstPortionWithTheStatusesInOrder) {
  make();
  flow->search("  食べました ");
  // Checked before the event loop runs again: the busy state, the recorded word and the prepare
  // call are all in place when search() returns.
  EXPECT_TRUE(flow->state().busy);
  EXPECT_FALSE(flow->can_search());
  EXPECT_THAT(searched, ElementsAre("食べました"));
  EXPECT_EQ(prepared, 1);
  ASSERT_TRUE(wait_idle());

  ASSERT_EQ(shown.size(), 1u);
  ASSERT_FALSE(shown[0].empty());
  EXPECT_EQ(shown[0][0].kind, "head");
  EXPECT_THAT(shown[0][0].parts[0].text, StartsWith("食べる"));
  // Only the gloss is sent; the "(v1,vt)" and "(P)" marks of the entry are not.
  EXPECT_EQ(services.translated_lines(), std::vector<std::string>{"to eat"});
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], status_text::searching("食べました"));
  EXPECT_EQ(statuses[1], status_text::translating());
  EXPECT_THAT(statuses[2], StartsWith("「食べました」1件"));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(flow->workers_started(), 1);
  EXPECT_TRUE(flow->can_search());
}

TEST_F(FlowWithoutWindow, FurtherPortionsFollowUntilTheLast) {
  make();
  flow->search("テスト");
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(flow->state().entries.size(), 20u);
  ASSERT_TRUE(flow->can_more());
  flow->more();
  EXPECT_EQ(statuses.back(), status_text::loading_more());
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(flow->state().entries.size(), 25u);
  EXPECT_FALSE(flow->can_more());
  // Nothing more to load: a further call starts no worker.
  flow->more();
  // One worker for the search and one for the first more().
  EXPECT_EQ(flow->workers_started(), 2);
}

TEST_F(FlowWithoutWindow, NothingStartsWhileBusyOrForAnEmptyText) {
  std::promise<void> release;
  // A shared_future can be copied, as a std::function needs of the loader that captures it.
  std::shared_future<void> released = release.get_future().share();
  const auto dictionary = LocalDictionary::from_bytes(excerpt_bytes());
  make([released, dictionary] {
    released.wait();
    return dictionary;
  });
  flow->search("   ");
  EXPECT_EQ(flow->workers_started(), 0);
  flow->search("猫");
  EXPECT_EQ(statuses.back(), status_text::searching_while_preparing("猫"));
  // Neither call is queued: the word stays 猫 and the worker count stays 1.
  flow->search("犬");
  flow->more();
  EXPECT_EQ(flow->workers_started(), 1);
  EXPECT_EQ(flow->state().word, "猫");
  // Without the release the loader would go on waiting and wait_idle() would time out.
  release.set_value();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(flow->state().entries.size(), 1u);
}

TEST_F(FlowWithoutWindow, HistoryGoesBackAndForwardAndCompletesFromItThenFromTheDictionary) {
  make();
  for (const char* word : {"猫", "テスト"}) {
    flow->search(word);
    // Each search has to end before the next, which would be ignored while the flow is busy.
    ASSERT_TRUE(wait_idle());
  }
  EXPECT_EQ(flow->back(), std::optional<std::string>("猫"));
  EXPECT_EQ(flow->forward(), std::optional<std::string>("テスト"));
  EXPECT_EQ(flow->forward(), std::nullopt);
  // In the history only テスト begins with テ, so the second completion has to come from the
  // dictionary.
  const auto words = flow->completions(" テ");
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[0], "テスト");
  EXPECT_EQ(std::count(words.begin(), words.end(), "テスト"), 1) << "each word once";
  flow->forget_history();
  EXPECT_TRUE(flow->history().recent().empty());
}

TEST_F(FlowWithoutWindow, AnActionWaitsForTheTranslatorsOtherUserAndRunsAfterIt) {
  make();
  bool other_busy = true;
  std::vector<std::function<void()>> waiting;
  // The first function says whether the other user is busy, the second takes the action to be run
  // later. Here the test keeps the action and runs it by hand.
  flow->set_turn({[&] { return other_busy; }, [&](std::function<void()> action) { waiting.push_back(action); }});
  flow->search("猫");
  EXPECT_FALSE(flow->state().busy);
  EXPECT_EQ(flow->workers_started(), 0);
  ASSERT_EQ(waiting.size(), 1u);
  other_busy = false;
  waiting[0]();
  EXPECT_TRUE(flow->state().busy);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(flow->state().word, "猫");
}

TEST_F(FlowWithoutWindow, ListenersHearTheEndOfEveryAction) {
  make();
  int heard = 0;
  flow->on_finished([&] { ++heard; });
  flow->search("猫");
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(heard, 1);
}

TEST_F(FlowWithoutWindow, ASourceThatCannotAnswerIsSaidAndNoWorkerStarts) {
  make([]() -> std::shared_ptr<const LocalDictionary> { throw std::runtime_error("gone"); });
  // The failed loading has to be over first; a search made during loading is accepted and starts a
  // worker.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !sources.local->loading(); }, 20000));
  flow->search("猫");
  EXPECT_EQ(flow->workers_started(), 0);
  ASSERT_FALSE(statuses.empty());
  // "excerpt" is the name make() gave to the local source.
  EXPECT_THAT(statuses.back(), HasSubstr("excerpt"));
}

}  // namespace

#include "app/search_history.h"

#include "app/learner_tools.h"
#include "reader_fixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QStringListModel>

#include <filesystem>
#include <set>

namespace {

TEST(SearchHistory, GoesBackAndForwardThroughThePlaces) {
  SearchHistory history;
  EXPECT_FALSE(history.back());
  EXPECT_FALSE(history.forward());
  history.record("猫");
  history.record("犬");
  history.record("鳥");
  EXPECT_EQ(history.back(), "犬");
  EXPECT_EQ(history.back(), "猫");
  EXPECT_FALSE(history.back());
  EXPECT_EQ(history.current(), 0u);
  // Re-running the word of the current place makes no new place.
  history.record("猫");
  EXPECT_EQ(history.places(), (std::vector<std::string>{"猫", "犬", "鳥"}));
  EXPECT_EQ(history.forward(), "犬");
  EXPECT_EQ(history.forward(), "鳥");
  EXPECT_FALSE(history.forward());
  EXPECT_FALSE(history.can_forward());
}

TEST(SearchHistory, ANewWordAfterGoingBackDropsThePlacesAhead) {
  SearchHistory history;
  for (const char* word : {"猫", "犬", "鳥"}) history.record(word);
  history.back();
  history.back();
  history.record("魚");
  EXPECT_EQ(history.places(), (std::vector<std::string>{"猫", "魚"}));
  EXPECT_FALSE(history.can_forward());
  EXPECT_EQ(history.back(), "猫");
}

TEST(SearchHistory, RecentWordsAreUniqueAndNewestFirst) {
  SearchHistory history;
  for (const char* word : {"猫", "犬", "猫", "鳥", "犬", "犬"}) history.record(word);
  EXPECT_EQ(history.recent(), (std::vector<std::string>{"犬", "鳥", "猫"}));
  // The same word twice in a row is one place.
  EXPECT_EQ(history.places(), (std::vector<std::string>{"猫", "犬", "猫", "鳥", "犬"}));
}

TEST(SearchHistory, AfterARestoreTheFirstStepBackShowsTheNewestSearch) {
  SearchHistory history;
  history.restore({"食べる", "猫"});
  EXPECT_FALSE(history.can_forward());
  EXPECT_EQ(history.back(), "猫");
  EXPECT_EQ(history.back(), "食べる");
  EXPECT_FALSE(history.back());
  EXPECT_EQ(history.forward(), "猫");
  EXPECT_FALSE(history.forward());

  // A first search of the newest word is that place; of another word, a place after it.
  SearchHistory same;
  same.restore({"食べる", "猫"});
  same.record("猫");
  EXPECT_EQ(same.places(), (std::vector<std::string>{"食べる", "猫"}));
  EXPECT_EQ(same.back(), "食べる");
  SearchHistory other;
  other.restore({"食べる", "猫"});
  other.record("犬");
  EXPECT_EQ(other.places(), (std::vector<std::string>{"食べる", "猫", "犬"}));
  EXPECT_EQ(other.back(), "猫");
  // An empty restore is an empty history.
  SearchHistory none;
  none.restore({});
  EXPECT_FALSE(none.back());
  none.record("猫");
  EXPECT_EQ(none.places(), (std::vector<std::string>{"猫"}));
}

class HistoryWindow : public ReaderWindow {
 protected:
  void SetUp() override {
    int n = 0;
    for (const char* word : {"猫", "猫舌", "犬", "鳥"}) {
      services.set_pages(word, {{make_entry(word, "よみ", "meaning " + std::to_string(++n))}});
    }
    open_reader();
  }

  // Text committed by an input method, as Japanese is typed.
  void type_in_field(const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(window->search_field(), &commit);
  }

  // Waits for the search that an input started.
  void settle() {
    ASSERT_TRUE(window->state().busy);
    ASSERT_TRUE(wait_idle());
  }
};

TEST_F(HistoryWindow, BackAndForwardReRunTheSearchesFromTheCache) {
  search("猫");
  search("犬");
  const std::size_t translated = services.translated_lines().size();

  QTest::keyClick(window->result_view(), Qt::Key_Left, Qt::AltModifier);
  settle();
  EXPECT_EQ(window->state().word, "猫");
  EXPECT_EQ(window->search_field()->text(), "猫");
  EXPECT_EQ(status(), "「猫」1件（保存済みの訳）");
  EXPECT_TRUE(view_text().startsWith("猫"));

  QTest::keyClick(window->search_field(), Qt::Key_Right, Qt::AltModifier);
  settle();
  EXPECT_EQ(window->state().word, "犬");
  EXPECT_EQ(status(), "「犬」1件（保存済みの訳）");

  // The mouse's back and forward buttons, over the view and over the field.
  QTest::mouseClick(viewport(), Qt::BackButton, {}, QPoint(20, 20));
  settle();
  EXPECT_EQ(window->state().word, "猫");
  QTest::mouseClick(window->search_field(), Qt::ForwardButton);
  settle();
  EXPECT_EQ(window->state().word, "犬");
  EXPECT_EQ(services.translated_lines().size(), translated);

  // At the newest place, forward does nothing.
  const int hits = services.api_hits();
  QTest::keyClick(window->search_field(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(services.api_hits(), hits);

  // A new search from an older place drops the places ahead of it.
  QTest::keyClick(window->search_field(), Qt::Key_Left, Qt::AltModifier);
  settle();
  search("鳥");
  EXPECT_EQ(window->history().places(), (std::vector<std::string>{"猫", "鳥"}));
  QTest::keyClick(window->search_field(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_FALSE(window->state().busy);
}

TEST_F(HistoryWindow, NothingMovesWhileASearchRuns) {
  search("猫");
  search("犬");
  services.hold_api();
  window->search_field()->setText("鳥");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  const std::size_t place = window->history().current();
  QTest::keyClick(window->search_field(), Qt::Key_Left, Qt::AltModifier);
  QTest::mouseClick(viewport(), Qt::BackButton, {}, QPoint(20, 20));
  EXPECT_EQ(window->history().current(), place);
  EXPECT_EQ(window->search_field()->text(), "鳥");
  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "鳥");
}

TEST_F(HistoryWindow, TheFieldOffersTheRecentWordsAndReturnStillSearches) {
  search("猫");
  search("猫舌");
  search("犬");
  QCompleter* completer = window->completer();
  ASSERT_EQ(window->search_field()->completer(), completer);
  auto* words = qobject_cast<QStringListModel*>(completer->model());
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->stringList(), (QStringList{"犬", "猫舌", "猫"}));

  // Typing shows the words that begin with what was typed.
  window->search_field()->clear();
  type_in_field("猫");
  ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
  EXPECT_EQ(completer->completionCount(), 2);

  // Return with no completion chosen searches what was typed.
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  settle();
  EXPECT_EQ(window->state().word, "猫");
  EXPECT_FALSE(completer->popup()->isVisible());

  // A chosen completion is searched at once.
  window->search_field()->clear();
  type_in_field("猫");
  ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
  const QModelIndex tongue = completer->completionModel()->index(1, 0);
  ASSERT_EQ(tongue.data().toString(), "猫舌");
  completer->popup()->setCurrentIndex(tongue);
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->state().busy; }, 5000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "猫舌");
  EXPECT_EQ(window->search_field()->text(), "猫舌");
}

// Return searches exactly what the field shows once the list is gone: a row counts
// only once the user has moved into the list.
TEST_F(HistoryWindow, ReturnSearchesWhatTheFieldShowsAfterwards) {
  search("猫");
  search("猫舌");
  QAbstractItemView* popup = window->completer()->popup();
  const auto open_list = [&] {
    window->search_field()->clear();
    type_in_field("猫");
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    ASSERT_EQ(window->completer()->completionCount(), 2);
  };
  struct Case {
    const char* name;
    std::vector<Qt::Key> moves;  // inside the open list, before Return
    int row;                     // chosen afterwards; -1: none, back in the field
  };
  const Case cases[] = {
      {"typed, nothing chosen", {}, -1},
      {"moved down to the first row", {Qt::Key_Down}, 0},
      {"moved down to the second row", {Qt::Key_Down, Qt::Key_Down}, 1},
      {"moved up from the field to the last row", {Qt::Key_Up}, 1},
      {"moved down and back up into the field", {Qt::Key_Down, Qt::Key_Up}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_list();
    EXPECT_FALSE(popup->currentIndex().isValid()) << "a row is highlighted before the user chose one";
    EXPECT_TRUE(popup->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(window->search_field()->text(), "猫");
    for (const Qt::Key key : c.moves) QTest::keyClick(popup, key);
    EXPECT_EQ(popup->currentIndex().row(), c.row);
    // The recent words come newest first, so the rows change places from case to case.
    const QString searched = c.row < 0 ? QStringLiteral("猫") : popup->currentIndex().data().toString();
    EXPECT_EQ(window->search_field()->text(), searched) << "the field shows the row moved to";

    const int workers = window->workers_started();
    QTest::keyClick(popup, Qt::Key_Return);
    settle();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(window->state().word, searched.toStdString());
    EXPECT_EQ(window->search_field()->text(), searched);
    EXPECT_EQ(window->workers_started(), workers + 1) << "one Return, one search";
  }

  // Escape closes the list and searches nothing; the next Return searches what the field shows.
  open_list();
  QTest::keyClick(popup, Qt::Key_Down);
  const int workers = window->workers_started();
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  QTest::qWait(0);
  EXPECT_EQ(window->workers_started(), workers);
  const QString shown = window->search_field()->text();
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(window->state().word, shown.toStdString());
  EXPECT_EQ(window->search_field()->text(), shown);
}

// The searches go to the history file only; with keeping off, to no file at all.
TEST_F(HistoryWindow, SearchesAreWrittenOnlyToTheHistoryFileAndNeverWhileKeepingIsOff) {
  const auto files_holding = [this](const std::string& word) {
    std::set<std::string> names;
    for (const auto& file : std::filesystem::recursive_directory_iterator(home.path())) {
      if (file.is_regular_file() && read_text_file(file.path().string()).find(word) != std::string::npos)
        names.insert(file.path().filename().string());
    }
    return names;
  };
  search("猫舌");
  search("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Left, Qt::AltModifier);
  settle();
  EXPECT_EQ(files_holding("猫舌"), (std::set<std::string>{".velmori_uk_history.json"}));

  window->learner_tools()->set_keeping(false);
  search("鳥");
  EXPECT_TRUE(files_holding("鳥").empty());
}

}  // namespace

/*
 * Exercises the learner's tools as used from the result view's menu: the search history, the word
 * list with its window, and sending an entry to Anki. Tests write settings or data files first,
 * open the window on them, search, trigger a menu action and then read the status line and the
 * files on disk. History and word list are written on a writer's thread and Anki is asked in the
 * background, so such results are awaited. A word that cannot go to Anki ends up in the word list
 * instead.
 */
#include "reader_fixture.h"

#include "app/anki_chooser.h"
#include "app/learner_tools.h"
#include "app/word_list_window.h"
#include "keep/history_file.h"
#include "support/fake_anki.h"

#include <QComboBox>
#include <QListWidget>
#include <QMenu>

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class LearnerWindow : public ReaderWindow {
 protected:
  // The page for 猫 also lists 犬, so one search gives two entries to act on.
  void SetUp() override {
    services.set_pages("猫", {{make_entry("猫", "ねこ", "cat"), make_entry("犬", "いぬ", "dog")}});
    services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  }

  // Settings written before the window reads them, as a user would have them.
  void settings(const nlohmann::ordered_json& record) { write_text_file(home.file(".velmori_uk.json"), record.dump()); }

  // The old window is destroyed before the new one is made, so what it writes on closing is there
  // to be read.
  void reopen() {
    window.reset();
    open_reader();
  }

  // The caller owns the menu. It is built for the place where the text stands but is never opened
  // on screen.
  std::unique_ptr<QMenu> menu_at(const QString& text) {
    return std::unique_ptr<QMenu>(window->view_menu(point_at(text)));
  }

  static QAction* action(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions()) {
      if (a->text() == text) return a;
    }
    // The ASSERT macros cannot be used in a function that returns a value, so a missing action is
    // reported here and the null pointer is left to the caller.
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }

  // A failed assertion leaves only this helper, not the test that called it; the test goes on but
  // is marked as failed.
  void trigger(const QString& at, const QString& text) {
    auto shown = menu_at(at);
    QAction* a = action(*shown, text);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << text.toStdString();
    a->trigger();
  }

  bool wait_anki() {
    return QTest::qWaitFor([this] { return !window->learner_tools()->sender().running(); }, 20000);
  }

  // Reads the file anew instead of asking the window, so it shows what was really written. The
  // newest word comes first.
  std::vector<std::string> kept_headwords() {
    WordList list(home.file(WordList::FILE_NAME));
    list.load();
    std::vector<std::string> out;
    for (const KeptWord& w : list.words()) out.push_back(w.headword);
    return out;
  }
};

// On the window's own thread nothing is written: searches within the gathering are one
// write on the writer's thread, and closing writes what still waits.
TEST_F(LearnerWindow, SearchesAreWrittenOnTheWritersThreadGatheredAndFinishedAtClose) {
  keep::Writer::Timing slow;
  // With an hour of gathering no write falls due during the test; what reaches the file comes from
  // flush() or from closing.
  slow.gather = std::chrono::hours(1);
  open_reader(slow);
  search("犬");
  search("猫");
  EXPECT_FALSE(std::filesystem::exists(home.file(HistoryFile::FILE_NAME)));
  ASSERT_TRUE(window->learner_tools()->writer().flush(std::chrono::seconds(20)));
  // The file lists the oldest search first.
  EXPECT_THAT(HistoryFile(home.file(HistoryFile::FILE_NAME)).load(), ElementsAre("犬", "猫"));
  search("犬");
  window.reset();
  // Closing wrote the third search without a flush. The repeated 犬 moved to the end instead of
  // standing twice.
  EXPECT_THAT(HistoryFile(home.file(HistoryFile::FILE_NAME)).load(), ElementsAre("猫", "犬"));
}

TEST_F(LearnerWindow, ASearchIsStillInTheHistoryAfterTheWindowIsReopened) {
  open_reader();
  search("犬");
  search("猫");
  reopen();
  // places() runs from oldest to newest and recent() the other way round.
  EXPECT_THAT(window->history().places(), ElementsAre("犬", "猫"));
  EXPECT_THAT(window->history().recent(), ElementsAre("猫", "犬"));
  // Back starts where the last run ended: its last search, then the one before, and forward
  // comes back.
  window->go_back();
  // Going back starts a search for the word, which has to end before the next step.
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "猫");
  window->go_back();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "犬");
  window->go_forward();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "猫");
}

TEST_F(LearnerWindow, KeepingOffKeepsNothingNewAndClearEmptiesTheFileAndTheRun) {
  open_reader();
  search("猫");
  trigger("ねこ", "検索履歴を残す");  // was on: now off
  EXPECT_FALSE(window->learner_tools()->keeping());
  search("犬");
  // The file keeps what it had: turning the keeping off stops new entries but removes nothing.
  EXPECT_THAT(HistoryFile(home.file(HistoryFile::FILE_NAME)).load(), ElementsAre("猫"));
  EXPECT_THAT(read_text_file(home.file(".velmori_uk.json")), HasSubstr(R"("keep_history": false)"));

  reopen();
  // Keeping off: nothing read either.
  EXPECT_TRUE(window->history().places().empty());
  search("猫");
  EXPECT_THAT(HistoryFile(home.file(HistoryFile::FILE_NAME)).load(), ElementsAre("猫"));
  trigger("ねこ", "検索履歴を残す");
  // The same action switches both ways, so this second trigger turns the keeping on again.
  EXPECT_TRUE(window->learner_tools()->keeping());
  search("犬");
  trigger("いぬ", "検索履歴を消去");
  EXPECT_TRUE(window->history().recent().empty());
  // Clearing empties the run in memory and the file alike, though keeping is on.
  EXPECT_TRUE(HistoryFile(home.file(HistoryFile::FILE_NAME)).load().empty());
  EXPECT_EQ(status(), "検索履歴を消しました。");
}

TEST_F(LearnerWindow, ADamagedHistoryIsKeptAsideAndSaidInTheStatusLine) {
  write_text_file(home.file(HistoryFile::FILE_NAME), "{not json");
  open_reader();
  EXPECT_THAT(status().toStdString(), HasSubstr("壊れていた"));
  // The damaged file does not stop the window from opening; it starts with an empty history.
  EXPECT_TRUE(window->history().places().empty());
}

TEST_F(LearnerWindow, TheEntryUnderThePointerGoesToTheWordListWithItsUkrainian) {
  open_reader();
  search("猫");
  {
    auto shown = menu_at("uk:cat");
    const QList<QAction*> actions = shown->actions();
    // The designed actions keep their places.
    ASSERT_GE(actions.size(), 5);
    // Positions are checked by index, so an action inserted before these fails the test even if
    // all the texts are still there.
    EXPECT_EQ(actions[2]->text(), "Anki用TSVを保存…");
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), "単語帳に追加");
  }
  trigger("uk:cat", "単語帳に追加");
  trigger("いぬ", "単語帳に追加");
  EXPECT_EQ(status(), "「犬」を単語帳に入れました。");
  WordList list(home.file(WordList::FILE_NAME));
  list.load();
  ASSERT_EQ(list.words().size(), 2u);
  // 猫 was added first and is therefore second in the list, after 犬.
  EXPECT_EQ(list.words()[1].headword, "猫");
  EXPECT_EQ(list.words()[1].reading, "ねこ");
  // Ukrainian and English are kept as separate lists with one text per sense.
  EXPECT_THAT(list.words()[1].uk, ElementsAre("uk:cat"));
  EXPECT_THAT(list.words()[1].en, ElementsAre("cat"));
  EXPECT_EQ(list.words()[1].added, WordList::local_date());

  // The footer is no entry.
  auto footer = menu_at("辞書データ");
  // The menu still offers both actions away from an entry, but disabled.
  EXPECT_FALSE(action(*footer, "単語帳に追加")->isEnabled());
  EXPECT_FALSE(action(*footer, "Ankiに追加")->isEnabled());
}

TEST_F(LearnerWindow, TwoWindowsKeepEachOthersWordsAndSearches) {
  open_reader();
  auto second = std::make_unique<MainWindow>(config());
  second->show();
  search("猫");
  trigger("ねこ", "単語帳に追加");
  // The helpers work on the member window, so swapping makes the second window the one they act
  // on.
  std::swap(window, second);
  search("犬");
  trigger("いぬ", "単語帳に追加");
  std::swap(window, second);
  trigger("いぬ", "単語帳に追加");
  // 犬 was added from both windows and stands once, and 猫 from the first window survived the write
  // of the second.
  EXPECT_THAT(kept_headwords(), ElementsAre("犬", "猫"));
  EXPECT_THAT(HistoryFile(home.file(HistoryFile::FILE_NAME)).load(), ElementsAre("猫", "犬"));
  second.reset();
}

TEST_F(LearnerWindow, ADamagedWordListIsKeptAsideAndSaidWithTheWordAdded) {
  // Valid JSON, but "words" is a number instead of a list; that counts as damaged too.
  write_text_file(home.file(WordList::FILE_NAME), "{\"words\": 3}");
  open_reader();
  search("猫");
  trigger("ねこ", "単語帳に追加");
  // Said when the file has been written, on the writer's thread.
  ASSERT_TRUE(QTest::qWaitFor([this] { return status().contains(QStringLiteral("壊れていた")); }, 20000));
  EXPECT_THAT(status().toStdString(), HasSubstr("「猫」を単語帳に入れました。"));
  EXPECT_THAT(kept_headwords(), ElementsAre("猫"));
  trigger("いぬ", "単語帳に追加");
  // The damage is mentioned once. The next word gets the plain message, compared here in full.
  EXPECT_EQ(status(), "「犬」を単語帳に入れました。");
}

TEST_F(LearnerWindow, TheWordListWindowSearchesRemovesAndExports) {
  open_reader();
  search("猫");
  trigger("ねこ", "単語帳に追加");
  trigger("いぬ", "単語帳に追加");
  trigger("ねこ", "単語帳を開く…");
  WordListWindow* list = window->learner_tools()->word_list_window();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->list()->count(), 2);
  EXPECT_THAT(list->list()->item(0)->text().toStdString(), HasSubstr("犬【いぬ】"));

  list->list()->setCurrentRow(0);
  // Return on a row searches its headword in the main window, not in the list window.
  QTest::keyClick(list->list(), Qt::Key_Return);
  ASSERT_TRUE(window->state().busy);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "犬");

  // The fixture's answer to the save question. It has no ending, and the files read below show
  // that each export adds its own, .tsv or .csv.
  answer = QString::fromStdString(home.file("words"));
  list->save_tsv();
  // The columns start with headword, reading, Ukrainian and English.
  EXPECT_THAT(read_text_file(home.file("words.tsv")), HasSubstr("犬\tいぬ\tuk:dog\tdog\t"));
  list->save_csv();
  EXPECT_THAT(read_text_file(home.file("words.csv")), HasSubstr("\"猫\",\"ねこ\",\"uk:cat\",\"cat\""));

  list->list()->setCurrentRow(0);
  QTest::keyClick(list->list(), Qt::Key_Delete);
  // The row leaves the list at once, and the file read next no longer has the word either.
  EXPECT_EQ(list->list()->count(), 1);
  EXPECT_THAT(kept_headwords(), ElementsAre("猫"));
}

// Offline the view shows the English for want of Ukrainian: kept, it is English, never Ukrainian.
TEST_F(LearnerWindow, AWordKeptOfflineWaitsForItsUkrainianAndALaterSearchFillsItIn) {
  services.fail_translation(503);
  open_reader();
  search("猫");
  trigger("ねこ", "単語帳に追加");
  EXPECT_THAT(status().toStdString(), HasSubstr("「猫」を単語帳に入れました。訳は次の検索か「訳を更新」で入ります。"));
  WordList list(home.file(WordList::FILE_NAME));
  list.load();
  ASSERT_EQ(list.words().size(), 1u);
  // One empty text for the one sense: the Ukrainian keeps its place in step with the English
  // although it is unknown.
  EXPECT_THAT(list.words()[0].uk, ElementsAre(""));
  EXPECT_THAT(list.words()[0].en, ElementsAre("cat"));
  EXPECT_TRUE(list.words()[0].waiting);

  // The word list shows it waiting, with its English as English; exports say so.
  trigger("ねこ", "単語帳を開く…");
  WordListWindow* shown = window->learner_tools()->word_list_window();
  ASSERT_NE(shown, nullptr);
  EXPECT_THAT(shown->list()->item(0)->text().toStdString(), HasSubstr("訳待ち［cat］"));
  answer = QString::fromStdString(home.file("words"));
  shown->save_tsv();
  // The Ukrainian column stays empty, so the English keeps to its own column.
  EXPECT_THAT(read_text_file(home.file("words.tsv")), HasSubstr("猫\tねこ\t\tcat\t"));
  EXPECT_THAT(read_text_file(home.file("words.tsv")), HasSubstr("\tбез_перекладу\n"));

  // Back online: the next search that shows the word fills its Ukrainian in.
  services.fail_translation(0);
  search("犬");
  search("猫");
  // Loads the same list object again, since it still holds the state from before the searches.
  list.load();
  EXPECT_THAT(list.words()[0].uk, ElementsAre("uk:cat"));
  EXPECT_FALSE(list.words()[0].waiting);
  // The list window was open all the while and shows the new translation without being reopened.
  EXPECT_THAT(shown->list()->item(0)->text().toStdString(), HasSubstr("uk:cat"));
  EXPECT_THAT(shown->list()->item(0)->text().toStdString(), Not(HasSubstr("訳待ち")));
}

TEST_F(LearnerWindow, UpdatingTranslationsFillsTheWaitingWordsAndEscapeClosesTheList) {
  services.fail_translation(503);
  open_reader();
  search("猫");
  trigger("ねこ", "単語帳に追加");
  trigger("いぬ", "単語帳に追加");
  trigger("ねこ", "単語帳を開く…");
  WordListWindow* shown = window->learner_tools()->word_list_window();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->update_button()->isEnabled());

  // Still offline: nothing is filled in, and the status says so.
  shown->update_button()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("まだ翻訳できません"); }, 10000)) << status().toStdString();
  // A failed update leaves both words waiting, so it can be tried again.
  EXPECT_EQ(window->learner_tools()->word_list().waiting().size(), 2u);

  services.fail_translation(0);
  shown->update_button()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("訳を入れました"); }, 10000)) << status().toStdString();
  // The message counts the words filled in, here both 犬 and 猫.
  EXPECT_EQ(status(), "単語帳の2語に訳を入れました。");
  WordList list(home.file(WordList::FILE_NAME));
  list.load();
  EXPECT_THAT(list.words()[0].uk, ElementsAre("uk:dog"));
  EXPECT_THAT(list.words()[1].uk, ElementsAre("uk:cat"));
  EXPECT_FALSE(shown->update_button()->isEnabled()) << "nothing waits";

  shown->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
  QTest::keyClick(shown->list(), Qt::Key_Escape);
  EXPECT_FALSE(shown->isVisible());
}

TEST_F(LearnerWindow, AnUntranslatedWordGoesToAnkiEnglishOnlyOnlyWhenTheLearnerSaysSo) {
  FakeAnki anki;
  // Deck and model are given beforehand, so no chooser comes between the action and the sending.
  settings({{"anki_connect", anki.address()}, {"anki_deck", "日本語"}, {"anki_model", "Basic"}});
  services.fail_translation(503);
  open_reader();
  std::vector<QString> asked;
  bool send_english = false;
  // Replaces the question to the user with a function that records it and replies at once. It
  // captures send_english by reference, so changing the variable changes the next reply.
  window->learner_tools()->set_ask(
      [&](const QString& question, const QString& yes, const QString& no, std::function<void(bool)> reply) {
        asked.push_back(question + "|" + yes + "|" + no);
        reply(send_english);
      });
  search("猫");
  // Kept in the word list instead: nothing goes to Anki.
  trigger("ねこ", "Ankiに追加");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_THAT(asked[0].toStdString(), HasSubstr("英語だけでAnkiに送りますか？"));
  EXPECT_THAT(asked[0].toStdString(), HasSubstr("|英語のみで送る|単語帳に残す"));
  // With the reply false the word goes to the word list and is marked as waiting for its
  // translation.
  EXPECT_TRUE(anki.notes().empty());
  EXPECT_THAT(kept_headwords(), ElementsAre("猫"));
  EXPECT_TRUE(window->learner_tools()->word_list().words()[0].waiting);

  // Sent English-only when chosen: the English stands where the Ukrainian would.
  send_english = true;
  trigger("いぬ", "Ankiに追加");
  ASSERT_TRUE(QTest::qWaitFor([&] { return anki.notes().size() == 1; }));
  ASSERT_TRUE(wait_anki());
  // The number is that of the sense. The Ukrainian is missing, so the English takes its place
  // without brackets.
  EXPECT_EQ(anki.notes()[0]["fields"]["Back"], "1. dog");

  // A translated word is sent without a question.
  services.fail_translation(0);
  // Searched again so that the view holds the Ukrainian; the entry shown until now was made while
  // translation failed.
  search("犬");
  asked.clear();
  trigger("いぬ", "Ankiに追加");
  ASSERT_TRUE(wait_anki());
  EXPECT_TRUE(asked.empty());
  // The same word was sent in English above, so Anki reports a duplicate. That the request got
  // this far shows that it needed no question.
  EXPECT_EQ(status(), "「犬」はAnkiにもうあります。");
}

TEST_F(LearnerWindow, AnEntryGoesToAnkiAfterTheDeckIsChosenOnceAndADuplicateIsSaid) {
  FakeAnki anki;
  // Only the address is set. Deck and model are missing, which is what brings up the chooser.
  settings({{"anki_connect", anki.address()}});
  open_reader();
  search("猫");
  trigger("ねこ", "Ankiに追加");
  AnkiChooser* chooser = nullptr;
  // The chooser appears only after a while, so the condition fetches the pointer afresh on each
  // try and leaves it in chooser.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (chooser = window->learner_tools()->chooser()) && chooser->isVisible(); }));
  chooser->deck_box()->setCurrentText("日本語");
  chooser->model_box()->setCurrentText("Basic");
  chooser->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return anki.notes().size() == 1; }));
  // The note reaches the fake before its answer reaches the window, so the sender has to finish
  // before the status is read.
  ASSERT_TRUE(wait_anki());
  EXPECT_EQ(status(), "「猫」をAnkiに追加しました。");
  const auto note = anki.notes()[0];
  EXPECT_EQ(note["deckName"], "日本語");
  EXPECT_EQ(note["fields"]["Front"], "猫<br>ねこ");
  EXPECT_EQ(note["fields"]["Back"], "1. uk:cat");
  EXPECT_EQ(note["tags"], nlohmann::json::array({"velmori_uk"}));
  // The choice is written to the settings file, which is why the next entry is sent without a
  // chooser.
  EXPECT_THAT(read_text_file(home.file(".velmori_uk.json")), HasSubstr(R"("anki_deck": "日本語", "anki_model": "Basic")"));

  // Remembered: no question the second time; with keep-English the English goes on the back.
  window->keep_english_box()->setChecked(true);
  trigger("ねこ", "Ankiに追加");
  ASSERT_TRUE(wait_anki());
  EXPECT_EQ(status(), "「猫」はAnkiにもうあります。");
  // The duplicate added no second note.
  EXPECT_EQ(anki.notes().size(), 1u);
  search("犬");
  trigger("いぬ", "Ankiに追加");
  ASSERT_TRUE(wait_anki());
  ASSERT_EQ(anki.notes().size(), 2u);
  // With the box ticked the English follows the Ukrainian in brackets, unlike the English-only
  // note, where it stands alone.
  EXPECT_EQ(anki.notes()[1]["fields"]["Back"], "1. uk:dog [dog]");
  // Neither the added notes nor the duplicate put a word in the word list; that happens only when
  // sending fails.
  EXPECT_TRUE(kept_headwords().empty());
}

TEST_F(LearnerWindow, AnkiDownOrFailingTheWordGoesToTheWordListAndTheStatusSaysWhy) {
  // Nothing answers at this address, which the window reports as Anki not running.
  settings({{"anki_connect", refused_address()}, {"anki_deck", "日本語"}, {"anki_model", "Basic"}});
  open_reader();
  search("猫");
  trigger("ねこ", "Ankiに追加");
  // The window is not held while Anki is asked.
  EXPECT_TRUE(window->learner_tools()->sender().running());
  ASSERT_TRUE(wait_anki());
  EXPECT_EQ(status(), "Ankiが起動していないため、「猫」を単語帳に入れました。");
  EXPECT_THAT(kept_headwords(), ElementsAre("猫"));

  FakeAnki anki;
  anki.fail_with("collection is not available");
  settings({{"anki_connect", anki.address()}, {"anki_deck", "日本語"}, {"anki_model", "Basic"}});
  // A new window is needed because the settings, with the new address, were rewritten after the
  // first one had read them.
  reopen();
  search("猫");
  trigger("いぬ", "Ankiに追加");
  ASSERT_TRUE(wait_anki());
  EXPECT_EQ(status(), "Ankiのエラー（collection is not available）のため、「犬」を単語帳に入れました。");
  // 猫 is still there from the first half of the test, since the word list on disk outlives the
  // window.
  EXPECT_THAT(kept_headwords(), ElementsAre("犬", "猫"));

  // An error that is markup, and long: shown as its text, cut, never loaded as an image.
  anki.fail_with("<img src=\"/dev/zero\">" + std::string(1u << 20, 'x'));
  trigger("ねこ", "Ankiに追加");
  ASSERT_TRUE(wait_anki());
  EXPECT_EQ(window->status_label()->textFormat(), Qt::PlainText);
  EXPECT_THAT(status().toStdString(), HasSubstr("Ankiのエラー（<img src=\"/dev/zero\">xxx"));
  EXPECT_LT(status().size(), 400);
}

TEST_F(LearnerWindow, ASlowAnkiHoldsNothingAndTheFirstUseDownGoesToTheWordList) {
  FakeAnki anki;
  // The fake keeps requests unanswered, unlike an address that refuses the connection at once.
  anki.hold();
  settings({{"anki_connect", anki.address()}});
  WindowConfig c = config();
  // A short limit, so the held request is given up quickly. No answer in time is reported in the
  // same words as a refused connection.
  c.anki_timeout = std::chrono::milliseconds(300);
  c.ask_save_path = [](QWidget*, const QString&, const QString&) { return QString(); };
  window = std::make_unique<MainWindow>(c);
  window->show();
  search("猫");
  trigger("ねこ", "Ankiに追加");
  // A second request waits for the first.
  auto shown = menu_at("いぬ");
  EXPECT_FALSE(action(*shown, "Ankiに追加")->isEnabled());
  ASSERT_TRUE(wait_anki());
  EXPECT_EQ(status(), "Ankiが起動していないため、「猫」を単語帳に入れました。");
  // No deck is set, so a chooser would have been due, but none is made when Anki gives no answer.
  EXPECT_EQ(window->learner_tools()->chooser(), nullptr);
  // Lets the held request go before the fake is destroyed.
  anki.release();
}

}  // namespace

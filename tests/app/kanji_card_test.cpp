/*
 * Tests kanji information in its two forms: the card that appears while the pointer rests on a
 * kanji, and the rows placed above the results of a one-kanji search. The first tests call the
 * formatting functions and the card directly; the rest drive a whole window against fake services.
 * A hovered card first shows the meanings at hand and is filled again when their translation
 * arrives. Card and search share one Translator, so several tests hold one of them back to see
 * what the other does meanwhile.
 */
#include "app/kanji_card.h"

#include "app/card_meanings.h"
#include "app/kanji_rows.h"
#include "app/word_links.h"

#include "kanji/kanji_source.h"
#include "reader_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <condition_variable>
#include <future>
#include <sstream>

namespace {

TEST(CardFields, LabelsInUkrainianAndOnlyTheFieldsGiven) {
  // After the meanings come the strokes, school grade, frequency, old JLPT level and radical, as
  // the expected labels show: 4, 1, 1326, 3 and 94.
  const Kanji inu{"犬", {"ケン"}, {"いぬ", "いぬ-"}, {"dog"}, 4, 1, 1326, 3, 94};
  EXPECT_EQ(card_fields(inu, {"собака"}),
            (std::vector<CardField>{{"Читання он", "ケン"},
                                    {"Читання кун", "いぬ、いぬ-"},
                                    {"Значення", "собака"},
                                    {"Кількість рисок", "4"},
                                    {"Шкільний клас", "1"},
                                    {"Частотність", "1326 із 2500"},
                                    {"Старий рівень JLPT", "3"},
                                    {"Ключ", "№ 94"}}));
  // Empty lists and zeros leave their line out: no kun reading, grade, frequency or JLPT level
  // here. The meanings are joined as passed in, so the English "variant" stays beside the
  // Ukrainian one.
  const Kanji kou{"丂", {"コウ"}, {}, {"obstruction", "variant"}, 2, 0, 0, 0, 1};
  EXPECT_EQ(card_fields(kou, {"перешкода", "variant"}),
            (std::vector<CardField>{{"Читання он", "コウ"},
                                    {"Значення", "перешкода; variant"},
                                    {"Кількість рисок", "2"},
                                    {"Ключ", "№ 1"}}));
  // Grade 9 is shown as a label for name kanji instead of a number.
  EXPECT_EQ(card_fields(Kanji{"逢", {}, {}, {}, 10, 9, 0, 0, 0}, {}),
            (std::vector<CardField>{{"Кількість рисок", "10"}, {"Шкільний клас", "дзіммейо (для імен)"}}));
}

// Filled again while shown (its meanings translated), near the screen's foot: the card moves
// above the kanji with its new rows counted, never past the screen's edge.
TEST(KanjiCardPlace, ACardFilledAgainStaysOnTheScreen) {
  QWidget owner;
  KanjiCard card(&owner);
  const Kanji inu{"犬", {"ケン"}, {"いぬ", "いぬ-"}, {"dog"}, 4, 1, 1326, 3, 94};
  QFont font;
  font.setPointSize(18);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The kanji starts 60 pixels above the bottom edge, which leaves too little room for the card
  // below it.
  const QRect kanji(area.left() + 20, area.bottom() - 60, 20, 20);
  card.fill(inu, {"dog"}, font, font);
  card.show_beside(kanji);
  card.fill(inu, {"собака"}, font, font);
  card.show_beside(kanji);
  // Lets the pending layout and move events be handled before the geometry is read.
  QTest::qWait(0);
  ASSERT_TRUE(card.isVisible());
  // A card kept at its earlier size could cut off rows; it must be at least as tall as its present
  // content asks for.
  EXPECT_GE(card.height(), card.sizeHint().height());
  EXPECT_TRUE(area.contains(card.frameGeometry())) << card.frameGeometry().top() << ".." << card.frameGeometry().bottom()
                                                   << " on a screen to " << area.bottom();
}

TEST(KanjiRows, TheCardAsRowsWithItsReadingsAsLinks) {
  const Kanji taberu{"食", {"ショク"}, {"た.べる"}, {"eat"}, 9, 2, 328, 4, 184};
  const std::vector<DisplayRow> rows = kanji_rows(taberu, {"їсти"});
  // Readings and meanings get a row each, while the short facts share one row, set apart by parts
  // of three spaces. The tags matter as well as the texts: "jp" marks the readings that become
  // links.
  const std::vector<DisplayRow> expected = {
      {"kanji", {{"head", "食"}, {"note", "   漢字"}}},
      {"kanji_info", {{"pos", "Читання он: "}, {"jp", "ショク"}}},
      {"kanji_info", {{"pos", "Читання кун: "}, {"jp", "た.べる"}}},
      {"kanji_info", {{"pos", "Значення: "}, {"uk", "їсти"}}},
      {"kanji_info",
       {{"pos", "Кількість рисок: "}, {"note", "9"}, {"note", "   "}, {"pos", "Шкільний клас: "}, {"note", "2"},
        {"note", "   "}, {"pos", "Частотність: "}, {"note", "328 із 2500"}, {"note", "   "},
        {"pos", "Старий рівень JLPT: "}, {"note", "4"}, {"note", "   "}, {"pos", "Ключ: "}, {"note", "№ 184"}}},
      {"kanji_info", {{"note", "KANJIDIC2 (© EDRDG)"}}},
      {"gap", {}},
  };
  // An assertion that stops the test, since the loop below indexes both lists by the same number.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].kind, expected[i].kind) << i;
    ASSERT_EQ(rows[i].parts.size(), expected[i].parts.size()) << i;
    for (std::size_t p = 0; p < rows[i].parts.size(); ++p) {
      EXPECT_EQ(rows[i].parts[p].tag, expected[i].parts[p].tag) << i << "/" << p;
      EXPECT_EQ(rows[i].parts[p].text, expected[i].parts[p].text) << i << "/" << p;
    }
  }
  // Row 2 holds the kun readings and part 1 follows its label. The dot that marks off the
  // okurigana is shown but left out of the search: た.べる looks up たべる.
  EXPECT_EQ(link_pieces(rows[2], 1), (std::vector<LinkPiece>{{"た.べる", "たべる"}}));
}

// Holds every keyless translation request until opened (at the latest when the gate goes),
// then answers as the fake does. The requests share its state: they may outlive the test.
class TranslationGate {
 public:
  // Frees handlers that still wait, so they need not sit out their 20 seconds.
  ~TranslationGate() { open(); }

  FakeServices::Handler handler() {
    // Captures the shared state and not the gate itself, so a handler that is still running keeps
    // the lock and the condition alive after the gate is destroyed.
    return [state = _state](const httplib::Request& req, httplib::Response& res) {
      {
        std::unique_lock guard(state->lock);
        // Counted before the wait, so arrived() turns true while the request is still held.
        ++state->arrived;
        // The wait is bounded: a gate nobody opens delays the answer by 20 seconds at most, and
        // the request is then answered as usual. The lock is given back before the answer is
        // built.
        state->changed.wait_for(guard, std::chrono::seconds(20), [&] { return state->open; });
      }
      // The request holds one text per line; each is translated by itself and the results are
      // joined with line breaks in the same order.
      std::istringstream lines(req.get_param_value("q"));
      std::string line, answer;
      while (std::getline(lines, line)) answer += (answer.empty() ? "" : "\n") + FakeServices::translation_of(line);
      res.set_content(nlohmann::json::array({nlohmann::json::array({{answer, "q"}})}).dump(), "application/json");
    };
  }
  bool arrived() {
    std::lock_guard guard(_state->lock);
    return _state->arrived > 0;
  }
  // The flag is set under the lock, so a handler between its check and its wait cannot miss the
  // wake-up.
  void open() {
    std::lock_guard guard(_state->lock);
    _state->open = true;
    _state->changed.notify_all();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
};

class KanjiCards : public ReaderWindow {
 protected:
  void SetUp() override {
    services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
    services.set_pages("食べる", {{make_entry("食べる", "たべる", "to eat")}});
  }

  // Waits for the kanji data too, since pointing at a kanji before it is loaded would not test the
  // card.
  void open_cards() {
    open_reader();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->kanji_source().loading(); }, 20000));
  }

  KanjiHover& hover() const { return *window->kanji_hover(); }
  QString card_text() const { return hover().card()->text(); }

  // From a corner first: the pointer may already rest where the last test left it.
  void point(const QString& text, int index = 0) {
    QTest::mouseMove(viewport(), QPoint(viewport()->width() - 1, viewport()->height() - 1));
    QTest::mouseMove(viewport(), point_at(text, index));
  }
  // Waits for the text as well as for the card, because a card may appear with English meanings
  // and get the Ukrainian later.
  bool card_says(const QString& part) {
    return QTest::qWaitFor([&] { return hover().card_shown() && card_text().contains(part); }, 20000);
  }
};

TEST_F(KanjiCards, HoverOnAHeadwordKanjiShowsItsCardWithTheCachedMeaning) {
  open_cards();
  search("犬");
  point("犬");
  // The search translated "dog": the card takes it from the Translator's cache at once.
  ASSERT_TRUE(card_says("uk:dog"));
  const QString text = card_text();
  for (const char* line : {"Читання он: ケン", "Читання кун: いぬ、いぬ-", "Значення: uk:dog", "Кількість рисок: 4",
                           "Шкільний клас: 1", "Частотність: 1326 із 2500", "Старий рівень JLPT: 3", "Ключ: № 94",
                           "KANJIDIC2 (© EDRDG)"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
  }
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("犬\n")));
  // Pointing at the Ukrainian of the sense, or leaving the view, hides it.
  point("uk:dog", 1);
  EXPECT_FALSE(hover().card_shown());
  point("犬");
  ASSERT_TRUE(card_says("uk:dog"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(viewport(), &leave);
  // Checked without waiting: the card is hidden while the Leave event is being handled.
  EXPECT_FALSE(hover().card_shown());
}

TEST_F(KanjiCards, MeaningsNotCachedAreTranslatedOnTheCardsOwnWorker) {
  open_cards();
  search("食べる");
  // The search has already sent "to eat". Counting from here separates the card's own requests
  // from it.
  const auto before = services.translated_lines().size();
  point("食べる", 0);
  ASSERT_TRUE(card_says("uk:eat; uk:food"));
  const auto lines = services.translated_lines();
  // The meanings of 食 go out as two lines, "eat" and "food". The cached "to eat" is a different
  // text and does not serve for either.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), (std::vector<std::string>{"eat", "food"}));
  // Cached now: another card with "eat" sends nothing.
  point("べ", 0);
  // Pointing at kana closes the card, so the next hover has to fill a new one and shows whether
  // the cache is used.
  EXPECT_FALSE(hover().card_shown());
  point("食べる", 0);
  ASSERT_TRUE(card_says("uk:eat"));
  EXPECT_EQ(services.translated_lines().size(), lines.size());
}

TEST_F(KanjiCards, TheEnglishStaysWhenTranslationFails) {
  open_cards();
  search("食べる");
  // Set after the search, so that only the card's translation fails.
  services.fail_translation(503);
  point("食べる", 0);
  ASSERT_TRUE(card_says("Значення: eat; food"));
  // The failed translation ends; the card keeps the English, and the window was free all along.
  EXPECT_TRUE(window->search_button()->isEnabled());
  // The card must be looked at after the failure has come back, not just before it; only then is
  // it known that the failure leaves the English in place.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->card_meanings().running(); }, 20000));
  EXPECT_TRUE(hover().card_shown());
  EXPECT_TRUE(card_text().contains(QString::fromUtf8("Значення: eat; food")));
}

TEST_F(KanjiCards, OnlyKanjiOfJapaneseTextShowACard) {
  // The English gloss contains a kanji, so 犬 appears in the view only as part of a translation,
  // never as Japanese text.
  services.set_pages("ねこ", {{make_entry("ねこ", "", "cat 犬")}});
  open_cards();
  search("ねこ");
  point("ねこ", 0);   // kana of a headword
  point("犬", 0);     // a kanji in the Ukrainian of a sense
  QTest::qWait(0);
  EXPECT_FALSE(hover().card_shown());
  // Asks for the kanji at the point directly, so the result does not depend on whether a card had
  // time to appear.
  EXPECT_EQ(hover().kanji_at(point_at("犬", 0)), std::nullopt);
}

TEST_F(KanjiCards, ASearchStartedDuringACardTranslationWaitsForIt) {
  open_cards();
  search("食べる");
  TranslationGate gate;
  // Installed after the first search, so the gate holds the card's request and not that search's.
  services.set_translation_handler(gate.handler());
  point("食べる", 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.arrived(); }, 20000));
  // The Translator is the card's: the search starts only when the card is done with it.
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  // Return was pressed, yet the window is not busy and still has the old word: the search has been
  // put off, not started.
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(window->state().word, "食べる");
  gate.open();
  // The new word is awaited first. The window is idle while the search is put off, so wait_idle()
  // alone could return before it starts.
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->state().word == "犬"; }, 20000));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(view_text().contains(QString::fromUtf8("uk:dog")));
}

TEST_F(KanjiCards, ACardShownDuringASearchKeepsTheEnglishAndSendsNothing) {
  open_cards();
  search("食べる");
  // Stops the search at the dictionary request, so it is still running when the card appears.
  services.hold_api();
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  const auto before = services.translated_lines().size();
  point("食べる", 0);
  ASSERT_TRUE(card_says("Значення: eat; food"));
  // The busy search keeps the Translator, so the card makes do with English and the count does not
  // move.
  EXPECT_EQ(services.translated_lines().size(), before);
  services.release_api();
  ASSERT_TRUE(wait_idle());
}

TEST_F(KanjiCards, TheCardFollowsTheTextSize) {
  open_cards();
  search("犬");
  point("犬");
  ASSERT_TRUE(card_says("uk:dog"));
  // Read before the click and kept as a number, since the card's label changes its font
  // afterwards.
  const int small = hover().card()->kanji_label()->font().pointSize();
  window->bigger_button()->click();
  // The rows take up the new size and the view its new place over a few rounds of the loop.
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  point("犬");
  ASSERT_TRUE(card_says("uk:dog"));
  EXPECT_GT(hover().card()->kanji_label()->font().pointSize(), small);
  EXPECT_EQ(hover().card()->kanji_label()->font().pointSize(), window->text_size() * KanjiCard::KANJI_SCALE);
}

// A build without a service origin: the local dictionary.
class LocalKanjiCards : public KanjiCards {
 protected:
  // Opens the window on a dictionary file: with an empty service origin the local source is used.
  // It replaces open_cards() in these tests but waits for the kanji in the same way.
  void open_local() {
    WindowConfig c = config();
    c.service_origin = "";
    c.edict_path = VELMORI_FIXTURES_DIR "/edict_excerpt.euc-jp";
    window = std::make_unique<MainWindow>(c);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->kanji_source().loading(); }, 20000));
  }
  QStringList lines() const { return view_text().split('\n'); }
};

TEST_F(LocalKanjiCards, AOneKanjiSearchShowsTheCardRowFirst) {
  open_local();
  search("犬");
  const QStringList shown = lines();
  ASSERT_GE(shown.size(), 8);
  EXPECT_EQ(shown[0], QString::fromUtf8("犬   漢字"));
  EXPECT_EQ(shown[1], QString::fromUtf8("Читання он: ケン"));
  EXPECT_EQ(shown[2], QString::fromUtf8("Читання кун: いぬ、いぬ-"));
  EXPECT_EQ(shown[3], QString::fromUtf8("Значення: uk:dog"));
  EXPECT_TRUE(shown[4].startsWith(QString::fromUtf8("Кількість рисок: 4   Шкільний клас: 1")));
  EXPECT_EQ(shown[5], QString::fromUtf8("KANJIDIC2 (© EDRDG)"));
  EXPECT_TRUE(shown[7].startsWith(QString::fromUtf8("犬  【いぬ】"))) << shown[7].toStdString();
  // Two words are no kanji card.
  search("食べる");
  EXPECT_FALSE(view_text().contains(QString::fromUtf8("Читання он")));
}

TEST_F(LocalKanjiCards, AOneKanjiSearchMadeWhileTheKanjiLoadShowsItsCardRow) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WindowConfig c = config();
  c.service_origin = "";
  c.edict_path = VELMORI_FIXTURES_DIR "/edict_excerpt.euc-jp";
  const std::string kanjidic = c.kanjidic_path;
  // Holds back only the kanji data; the word dictionary loads freely. The search therefore starts
  // with words ready and kanji still loading.
  c.kanji_loader = [released, kanjidic] {
    released.wait();
    return KanjiDictionary::load(kanjidic);
  };
  window = std::make_unique<MainWindow>(c);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->local_source()->loading(); }, 20000));
  // Makes sure that the two loadings really overlap; otherwise the test would only repeat the
  // ordinary case.
  ASSERT_TRUE(window->kanji_source().loading());
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(window->state().busy);
  release.set_value();
  // The search ends only after the release, and its result has both the card row and the entry.
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(lines().value(0), QString::fromUtf8("犬   漢字"));
  EXPECT_TRUE(view_text().contains(QString::fromUtf8("犬  【いぬ】")));
}

TEST_F(LocalKanjiCards, EachReadingOfTheCardSearchesIt) {
  open_local();
  search("犬");
  // With no delay the click on a link acts without a wait.
  window->word_links()->set_click_delay(0);
  QWidget* port = viewport();
  const QPoint at = point_at("いぬ-", 0);
  QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, at);
  // The reading is shown as いぬ- but searched as いぬ, without its hyphen.
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->state().word == "いぬ"; }, 20000));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(view_text().startsWith(QString::fromUtf8("犬  【いぬ】")));
}

TEST_F(KanjiCards, ABuildWithAServiceKeepsItsViewForOneKanji) {
  open_cards();
  search("犬");
  EXPECT_TRUE(view_text().startsWith(QString::fromUtf8("犬  【いぬ】")));
  EXPECT_FALSE(view_text().contains(QString::fromUtf8("Читання он")));
}

class NoKanjiFile : public KanjiCards {};

TEST_F(NoKanjiFile, NoCardAndOneMessage) {
  WindowConfig c = config();
  // A path inside the test's own home where no such file exists, so the loading fails for a known
  // reason.
  c.kanjidic_path = home.path() + "/none.xml.gz";
  window = std::make_unique<MainWindow>(c);
  window->show();
  const QString expected = QString::fromStdString(KanjiSource::failure_text(
      c.kanjidic_path, "KanjiError: " + c.kanjidic_path + ": No such file or directory"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == expected; }, 20000));
  search("犬");
  // The search puts its own status in place of the failure message, which does not come back.
  EXPECT_TRUE(status().startsWith(QString::fromUtf8("「犬」")));
  point("犬");
  QTest::qWait(0);
  EXPECT_FALSE(hover().card_shown());
  EXPECT_TRUE(view_text().contains(QString::fromUtf8("uk:dog")));
}

}  // namespace

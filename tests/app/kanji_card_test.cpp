#include "app/kanji_card.h"

#include "app/card_meanings.h"

#include "kanji/kanji_source.h"
#include "reader_fixture.h"

#include <QScrollBar>

#include <condition_variable>
#include <sstream>

namespace {

TEST(CardFields, LabelsInUkrainianAndOnlyTheFieldsGiven) {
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
  const Kanji kou{"丂", {"コウ"}, {}, {"obstruction", "variant"}, 2, 0, 0, 0, 1};
  EXPECT_EQ(card_fields(kou, {"перешкода", "variant"}),
            (std::vector<CardField>{{"Читання он", "コウ"},
                                    {"Значення", "перешкода; variant"},
                                    {"Кількість рисок", "2"},
                                    {"Ключ", "№ 1"}}));
  EXPECT_EQ(card_fields(Kanji{"逢", {}, {}, {}, 10, 9, 0, 0, 0}, {}),
            (std::vector<CardField>{{"Кількість рисок", "10"}, {"Шкільний клас", "дзіммейо (для імен)"}}));
}

// Holds every keyless translation request until opened (at the latest when the gate goes),
// then answers as the fake does. The requests share its state: they may outlive the test.
class TranslationGate {
 public:
  ~TranslationGate() { open(); }

  FakeServices::Handler handler() {
    return [state = _state](const httplib::Request& req, httplib::Response& res) {
      {
        std::unique_lock guard(state->lock);
        ++state->arrived;
        state->changed.wait_for(guard, std::chrono::seconds(20), [&] { return state->open; });
      }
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
  EXPECT_FALSE(hover().card_shown());
}

TEST_F(KanjiCards, MeaningsNotCachedAreTranslatedOnTheCardsOwnWorker) {
  open_cards();
  search("食べる");
  const auto before = services.translated_lines().size();
  point("食べる", 0);
  ASSERT_TRUE(card_says("uk:eat; uk:food"));
  const auto lines = services.translated_lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), (std::vector<std::string>{"eat", "food"}));
  // Cached now: another card with "eat" sends nothing.
  point("べ", 0);
  EXPECT_FALSE(hover().card_shown());
  point("食べる", 0);
  ASSERT_TRUE(card_says("uk:eat"));
  EXPECT_EQ(services.translated_lines().size(), lines.size());
}

TEST_F(KanjiCards, TheEnglishStaysWhenTranslationFails) {
  open_cards();
  search("食べる");
  services.fail_translation(503);
  point("食べる", 0);
  ASSERT_TRUE(card_says("Значення: eat; food"));
  // The failed translation ends; the card keeps the English, and the window was free all along.
  EXPECT_TRUE(window->search_button()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->card_meanings().running(); }, 20000));
  EXPECT_TRUE(hover().card_shown());
  EXPECT_TRUE(card_text().contains(QString::fromUtf8("Значення: eat; food")));
}

TEST_F(KanjiCards, OnlyKanjiOfJapaneseTextShowACard) {
  services.set_pages("ねこ", {{make_entry("ねこ", "", "cat 犬")}});
  open_cards();
  search("ねこ");
  point("ねこ", 0);   // kana of a headword
  point("犬", 0);     // a kanji in the Ukrainian of a sense
  QTest::qWait(0);
  EXPECT_FALSE(hover().card_shown());
  EXPECT_EQ(hover().kanji_at(point_at("犬", 0)), std::nullopt);
}

TEST_F(KanjiCards, ASearchStartedDuringACardTranslationWaitsForIt) {
  open_cards();
  search("食べる");
  TranslationGate gate;
  services.set_translation_handler(gate.handler());
  point("食べる", 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.arrived(); }, 20000));
  // The Translator is the card's: the search starts only when the card is done with it.
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(window->state().word, "食べる");
  gate.open();
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->state().word == "犬"; }, 20000));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(view_text().contains(QString::fromUtf8("uk:dog")));
}

TEST_F(KanjiCards, ACardShownDuringASearchKeepsTheEnglishAndSendsNothing) {
  open_cards();
  search("食べる");
  services.hold_api();
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  const auto before = services.translated_lines().size();
  point("食べる", 0);
  ASSERT_TRUE(card_says("Значення: eat; food"));
  EXPECT_EQ(services.translated_lines().size(), before);
  services.release_api();
  ASSERT_TRUE(wait_idle());
}

TEST_F(KanjiCards, TheCardFollowsTheTextSize) {
  open_cards();
  search("犬");
  point("犬");
  ASSERT_TRUE(card_says("uk:dog"));
  const int small = hover().card()->kanji_label()->font().pointSize();
  window->bigger_button()->click();
  point("犬");
  ASSERT_TRUE(card_says("uk:dog"));
  EXPECT_GT(hover().card()->kanji_label()->font().pointSize(), small);
  EXPECT_EQ(hover().card()->kanji_label()->font().pointSize(), window->text_size() * KanjiCard::KANJI_SCALE);
}

class NoKanjiFile : public KanjiCards {};

TEST_F(NoKanjiFile, NoCardAndOneMessage) {
  WindowConfig c = config();
  c.kanjidic_path = home.path() + "/none.xml.gz";
  window = std::make_unique<MainWindow>(c);
  window->show();
  const QString expected = QString::fromStdString(KanjiSource::failure_text(
      c.kanjidic_path, "KanjiError: " + c.kanjidic_path + ": No such file or directory"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == expected; }, 20000));
  search("犬");
  EXPECT_TRUE(status().startsWith(QString::fromUtf8("「犬」")));
  point("犬");
  QTest::qWait(0);
  EXPECT_FALSE(hover().card_shown());
  EXPECT_TRUE(view_text().contains(QString::fromUtf8("uk:dog")));
}

}  // namespace

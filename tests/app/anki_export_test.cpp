/*
 * Checks how shown dictionary rows become tab-separated lines for Anki, and how the reader window
 * saves them. The first tests pass hand-built rows to anki::tsv and single texts to anki::field.
 * The AnkiFile tests search through fake services, trigger the menu action and read the file back.
 * The fixture's answer stands in for the path chosen in the save dialog and must be set before
 * saving; suggestions and folders record what the dialog was offered, and warned and informed
 * collect messages.
 */
#include "app/anki_export.h"

#include "common/platform.h"
#include "reader_fixture.h"

#include <QMenu>

#include <filesystem>

namespace {

DisplayRow row(const char* kind, std::vector<RowPart> parts = {}) { return {kind, std::move(parts)}; }

TEST(AnkiTsv, OneLinePerEntryFromTheShownRows) {
  // Each head row opens a line with four columns: word, reading, meanings, examples. The reading
  // loses its brackets and leading spaces. From a sense row just the uk text is taken, so numbers,
  // word classes, English, notes and references drop out, as does the whole sub row.
  const std::vector<DisplayRow> rows = {
      row("head", {{"head", "猫"}, {"jp", "  【ねこ】"}, {"note", "   常用 / JLPT N5"}}),
      row("sub", {{"note", "他の表記: "}, {"jp", "ネコ【ねこ】"}}),
      row("sense", {{"pos", "1. "}, {"pos", "[іменник] "}, {"uk", "кіт"}, {"en", "  ［cat］"}, {"note", "  (розмовне)"}}),
      row("ex_jp", {{"jp", "猫が好き"}}),
      row("ex_uk", {{"uk", "Я люблю котів."}, {"en", "  ［I like cats.］"}}),
      row("ex_jp", {{"jp", "猫だ"}}),
      row("ex_uk", {{"uk", "Це кіт."}}),
      row("sense", {{"pos", "2. "}, {"uk", "tab\there,\r\nline"}, {"note", "  → див. також: "}, {"jp", "子猫"}}),
      row("gap"),
      row("head", {{"head", "ねこ"}}),
      row("sense", {{"pos", "1. "}, {"uk", ""}}),
      row("sense", {{"pos", "2. "}, {"uk", "кицька\u2028мала"}}),
      row("gap"),
  };
  // Meanings join with "; ", an example with its translation by a dash, and examples with " / ".
  // The second entry has no reading and no examples, but its tabs remain so the columns stay
  // aligned. Its empty first meaning is skipped without leaving a separator.
  EXPECT_EQ(anki::tsv(rows),
            "猫\tねこ\tкіт; tab here,  line\t猫が好き — Я люблю котів. / 猫だ — Це кіт.\n"
            "ねこ\t\tкицька мала\t\n");
}

TEST(AnkiTsv, NoRowsGiveNoLines) {
  EXPECT_EQ(anki::tsv({}), "");
  // Rows before the first headword belong to no entry.
  EXPECT_EQ(anki::tsv({row("sense", {{"uk", "x"}})}), "");
}

TEST(AnkiTsv, FieldsLoseTabsAndLineBreaks) {
  // Each tab or break character turns into one space of its own, with no trimming or merging: a
  // carriage return plus line feed gives two spaces, and so do two tabs.
  const std::pair<const char*, const char*> cases[] = {
      {"a\tb", "a b"},        {"a\nb", "a b"},           {"a\r\nb", "a  b"},
      {"a\u2029b", "a b"},    {"a\u0085b", "a b"},        {"\t\t", "  "},
      {"без змін", "без змін"}, {"", ""},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(anki::field(given), expected) << given;
}

// Supplies the example sentence, whose list items join to 猫が好き. There is a block for 猫 alone, so 犬
// is saved with an empty last column.
const char* const CAT_PAGE = R"(<html><body>
<div class="concept_light">
  <div class="concept_light-representation"><span class="furigana">ねこ</span><span class="text">猫</span></div>
  <div class="meaning-wrapper">
    <span class="meaning-meaning">cat</span>
    <div class="sentence"><ul class="japanese"><li>猫</li><li>が</li><li>好き</li></ul>
      <span class="english">I like cats.</span></div>
  </div>
</div></body></html>)";

class AnkiFile : public ReaderWindow {
 protected:
  void SetUp() override {
    services.set_pages("猫", {{make_entry("猫", "ねこ", "cat"), make_entry("犬", "いぬ", "dog")}});
    services.set_search_page("猫", 1, CAT_PAGE);
    open_reader();
  }

  // Looks the action up by its exact text. A missing one is recorded as a failure and gives null,
  // so callers that go on must check.
  QAction* anki_action(QMenu& menu) {
    for (QAction* action : menu.actions()) {
      if (action->text() == "Anki用TSVを保存…") return action;
    }
    ADD_FAILURE() << "no Anki action";
    return nullptr;
  }

  // Builds a fresh menu for each save, because the action's enabled state is read from the menu
  // just made. A failed ASSERT leaves this helper but not the test that called it.
  void save_through_menu() {
    std::unique_ptr<QMenu> menu(window->view_menu({10, 10}));
    QAction* action = anki_action(*menu);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
  }
};

TEST_F(AnkiFile, SavesTheShownEntriesWithoutAskingForTranslations) {
  // English is shown in the window here, yet the expected file below has none.
  window->keep_english_box()->setChecked(true);
  search("猫");
  // Counted after the search, so the equal count at the end shows that saving sent no new text for
  // translation.
  const std::size_t translated = services.translated_lines().size();
  // The name is given without an ending; the file is then found as cards.tsv.
  answer = QString::fromStdString(home.file("cards"));
  save_through_menu();
  EXPECT_EQ(suggestions, std::vector<QString>{"velmori_anki.tsv"});
  EXPECT_EQ(read_text_file(home.file("cards.tsv")),
            platform::native_line_breaks("猫\tねこ\tuk:cat\t猫が好き — uk:I like cats.\n"
                                         "犬\tいぬ\tuk:dog\t\n"));
  EXPECT_EQ(services.translated_lines().size(), translated);
  EXPECT_TRUE(warned.empty());
  EXPECT_TRUE(informed.empty());
}

TEST_F(AnkiFile, CancellingWritesNothingAndAFailedWriteIsReported) {
  search("猫");
  // An empty answer is a cancelled dialog.
  answer.clear();
  save_through_menu();
  EXPECT_EQ(suggestions.size(), 1u);
  EXPECT_TRUE(warned.empty());

  // A plain file takes the place of a folder in the path, so opening plain/cards.tsv must fail.
  write_text_file(home.file("plain"), "x");
  answer = QString::fromStdString(home.file("plain") + "/cards.tsv");
  save_through_menu();
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].title, "保存");
  EXPECT_TRUE(warned[0].text.startsWith("ファイルを保存できませんでした: ")) << warned[0].text.toStdString();
}

TEST_F(AnkiFile, TheDialogStartsAtHomeThenWhereTheLastFileWent) {
  search("猫");
  const std::filesystem::path cards = std::filesystem::path(home.path()) / "cards";
  std::filesystem::create_directories(cards);
  answer = QString::fromStdString((cards / "first").string());
  save_through_menu();
  EXPECT_TRUE(std::filesystem::exists(cards / "first.tsv"));

  // Cancelled: the folder stays.
  answer.clear();
  save_through_menu();
  answer = QString::fromStdString((cards / "second.tsv").string());
  save_through_menu();
  // The received-data export keeps the dialog's own start.
  window->save_raw();
  const QString home_folder = QString::fromStdString(home.path());
  const QString cards_folder = QString::fromStdString(cards.string());
  // One entry per dialog: home for the first save, the cards folder for the cancelled one and for
  // the second save, and an empty folder for the raw export. The cancelled dialog neither resets
  // nor moves the remembered folder.
  EXPECT_EQ(folders, (std::vector<QString>{home_folder, cards_folder, cards_folder, QString()}));
  EXPECT_EQ(suggestions.back(), "velmori_debug.txt");
  EXPECT_TRUE(warned.empty());
}

TEST_F(AnkiFile, NotOfferedWithNothingShownOrWhileASearchRuns) {
  {
    std::unique_ptr<QMenu> menu(window->view_menu({10, 10}));
    EXPECT_FALSE(anki_action(*menu)->isEnabled());
  }
  search("猫");
  // Holding the answer keeps the second search running while the menu is checked. Waiting for the
  // held request makes sure that it has really started.
  services.hold_api();
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  {
    std::unique_ptr<QMenu> menu(window->view_menu({10, 10}));
    EXPECT_FALSE(anki_action(*menu)->isEnabled());
  }
  answer = QString::fromStdString(home.file("cards.tsv"));
  // Called directly, past the disabled menu item: the save itself must also stop before any dialog
  // opens.
  window->save_anki();
  EXPECT_TRUE(suggestions.empty());
  services.release_api();
  ASSERT_TRUE(wait_idle());

  // A search with no entries shows none.
  window->search_field()->setText("無");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(wait_idle());
  std::unique_ptr<QMenu> menu(window->view_menu({10, 10}));
  EXPECT_FALSE(anki_action(*menu)->isEnabled());
}

}  // namespace

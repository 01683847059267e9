#include "support/fake_anki.h"
#include "reader_fixture.h"

#include "common/errors.h"
#include "common/platform.h"
#include "common/text.h"
#include "local_dictionary/deinflection.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QStringListModel>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const char* EDICT_EXCERPT =
    "犬 [いぬ] /(n) dog/(P)/\n"
    "猫 [ねこ] /(n) cat/(P)/\n"
    "猫舌 [ねこじた] /(n) being unable to eat hot food/\n"
    "寝言 [ねごと] /(n) talking in one's sleep/\n"
    "食べる [たべる] /(v1,vt) to eat/(P)/\n";

// Twenty-five entries that start with テスト: one full page and five on the next.
std::string two_pages_edict() {
  std::string text;
  for (int n = 1; n <= 25; ++n) text += "テスト" + std::to_string(n) + " [てすと] /(n) test word " + std::to_string(n) + "/\n";
  return encode_as(text, "EUC-JP");
}

// The addresses of the TCP sockets in the listening state that this process holds.
std::set<std::string> listening_sockets() {
  std::set<std::string> held;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    const std::string target = std::filesystem::read_symlink(fd.path(), failed).string();
    if (!failed && target.starts_with("socket:[")) held.insert(target.substr(8, target.size() - 9));
  }
  std::set<std::string> listening;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state == "0A" && held.contains(inode)) listening.insert(local);
    }
  }
  return listening;
}

// The window of a build without a service origin: it searches the local dictionary itself.
class LocalDictionaryWindow : public ReaderWindow {
 protected:
  WindowConfig local_config(const std::string& edict_path) {
    WindowConfig local = config();
    local.service_origin = "";
    local.edict_path = edict_path;
    return local;
  }

  MainWindow& open_local(const std::string& edict_path, LocalSource::Loader loader = {}) {
    WindowConfig local = local_config(edict_path);
    local.local_loader = std::move(loader);
    window = std::make_unique<MainWindow>(local);
    window->show();
    return *window;
  }

  std::string excerpt_file() {
    const std::string path = home.file("edict");
    write_text_file(path, encode_as(EDICT_EXCERPT, "EUC-JP"));
    return path;
  }

  bool wait_loaded() {
    return QTest::qWaitFor([this] { return !window->local_source()->loading(); }, 20000);
  }

  bool error_logged() const { return std::filesystem::exists(window->paths().error_log); }

  void type_in_field(const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(window->search_field(), &commit);
  }

  // Key presses that carry these characters (QTest's own key clicks take ASCII only).
  static void press_keys(QWidget* target, const QString& text) {
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, target, Qt::Key_A, QString(ch), Qt::NoModifier);
  }

  QStringList offered() const {
    auto* words = qobject_cast<QStringListModel*>(window->completer()->model());
    return words ? words->stringList() : QStringList();
  }
};

TEST_F(LocalDictionaryWindow, AMissingEdictFileIsToldAtTheFirstSearchAndNothingStarts) {
  const std::string path = home.file("no-such-edict");
  open_local(path);
  ASSERT_NE(window->local_source(), nullptr);
  ASSERT_TRUE(wait_loaded());

  for (int attempt = 0; attempt < 2; ++attempt) {
    window->search_field()->setText("犬");
    QTest::keyClick(window->search_field(), Qt::Key_Return);
    EXPECT_FALSE(window->state().busy);
    EXPECT_THAT(status().toStdString(), HasSubstr("辞書ファイル " + path + " を読み込めませんでした。"));
    EXPECT_THAT(status().toStdString(), HasSubstr("edict パッケージ"));
    EXPECT_EQ(window->state().word, "");
    EXPECT_TRUE(window->state().entries.empty());
  }
  EXPECT_FALSE(error_logged());
  // Typing still works; there is just nothing to complete from.
  window->search_field()->clear();
  type_in_field("ね");
  QTest::qWait(0);
  EXPECT_TRUE(offered().isEmpty());
}

TEST_F(LocalDictionaryWindow, SearchesTheLocalDictionaryAndCompletesFromItAfterTheHistory) {
  open_local(excerpt_file());
  search("ねこ");
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】"));
  EXPECT_EQ(services.api_hits(), 0);

  ASSERT_NE(window->local_source()->dictionary(), nullptr);
  window->search_field()->clear();
  type_in_field("ね");
  QCompleter* completer = window->completer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible() && !offered().isEmpty(); }, 5000));
  const QStringList words = offered();
  ASSERT_FALSE(words.isEmpty());
  EXPECT_EQ(words.front(), "ねこ") << "the history's words come first";
  EXPECT_TRUE(words.contains("猫"));
  EXPECT_TRUE(words.contains("猫舌"));
  EXPECT_TRUE(words.contains("寝言"));
  EXPECT_FALSE(words.contains("犬"));
  EXPECT_EQ(words.size(), QSet<QString>(words.begin(), words.end()).size()) << words.join(",").toStdString();
  // All of them in the list, not only those that start with what was typed.
  EXPECT_EQ(completer->completionModel()->rowCount(), words.size());

  // A headword found by its reading is chosen and searched at once.
  const int cat_row = static_cast<int>(words.indexOf("猫舌"));
  const QModelIndex cat = completer->completionModel()->index(cat_row, 0);
  completer->popup()->setCurrentIndex(cat);
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->state().busy; }, 5000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "猫舌");
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫舌  【ねこじた】"));

  // Keys typed while the list is open reach it first (it holds the keyboard); each one
  // gives a new list, shown at once.
  window->search_field()->clear();
  window->activateWindow();
  window->search_field()->setFocus();
  press_keys(window->search_field(), "ね");
  ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
  press_keys(completer->popup(), "こじ");
  EXPECT_EQ(window->search_field()->text(), "ねこじ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return offered() == QStringList{"猫舌"}; }, 5000))
      << offered().join(",").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
  EXPECT_EQ(completer->completionModel()->rowCount(), 1);

  // A word already in the history is offered once.
  window->search_field()->clear();
  type_in_field("猫");
  EXPECT_TRUE(QTest::qWaitFor([&] { return offered() == QStringList{"猫舌", "猫"}; }, 5000))
      << offered().join(",").toStdString();
}

TEST_F(LocalDictionaryWindow, KeepsTheIndexInTheCacheFolderAndSearchesItInPlaceAtTheNextStart) {
  const std::string edict = excerpt_file();
  open_local(edict);
  ASSERT_TRUE(wait_loaded());
  const std::string index = window->paths().index_dir + "/" + LocalDictionary::INDEX_FILE_NAME;
  EXPECT_EQ(window->paths().index_dir, home.path() + "/.cache/velmori_uk");
  // The file is written after the dictionary can be searched, and then searched in place.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return std::filesystem::exists(index) && window->local_source()->dictionary()->mapped(); }, 60000));
  const auto written = std::filesystem::last_write_time(index);
  window.reset();

  open_local(edict);
  ASSERT_TRUE(wait_loaded());
  EXPECT_TRUE(window->local_source()->dictionary()->mapped());
  EXPECT_EQ(std::filesystem::last_write_time(index), written);
  search("ねこ");
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】"));
}

TEST_F(LocalDictionaryWindow, TaberuShowsItsEntriesWithNoNoticeAndNoExamplesCredit) {
  open_local(excerpt_file());
  ASSERT_TRUE(window->examples_box()->isChecked());
  search("taberu");
  const std::string text = view_text().toStdString();
  EXPECT_THAT(text, StartsWith("食べる  【たべる】"));
  // The last line is the footer: nothing after it, no example corpus in it.
  EXPECT_THAT(text, ::testing::EndsWith("\n" + ResultView::footer_text(false)));
  EXPECT_EQ(ResultView::footer_text(false), "辞書データ: JMdict/EDICT (© EDRDG)\u3000— " +
                                                std::string(build_config::SERVICE_LABEL) + " より");
  EXPECT_THAT(text, Not(HasSubstr("例文")));
  EXPECT_THAT(text, Not(HasSubstr("Tatoeba")));
  EXPECT_EQ(window->state().notice, "");
  EXPECT_THAT(status().toStdString(), StartsWith("「taberu」1件"));
  EXPECT_EQ(services.api_hits(), 0);
  EXPECT_FALSE(error_logged());
}

TEST_F(LocalDictionaryWindow, OpensNoListeningSocket) {
  const std::set<std::string> before = listening_sockets();
  ASSERT_FALSE(before.empty()) << "the fake services listen: the check must see them";
  open_local(excerpt_file());
  search("ねこ");
  ASSERT_FALSE(window->state().entries.empty());
  EXPECT_EQ(listening_sockets(), before);
}

TEST_F(LocalDictionaryWindow, ASearchBeforeTheLoadEndsWaitsOnTheWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto excerpt = LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"));
  open_local("held", [released, excerpt] {
    released.wait();
    return excerpt;
  });
  EXPECT_EQ(status(), "辞書を準備中…");
  window->search_field()->setText("猫");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(window->state().busy);
  EXPECT_EQ(status(), "「猫」を検索中…（辞書を準備中）");

  // The window goes on taking input while the worker waits.
  QTest::qWait(50);
  window->search_field()->clear();
  type_in_field("ね");
  EXPECT_EQ(window->search_field()->text(), "ね");
  EXPECT_TRUE(window->state().busy);
  EXPECT_TRUE(window->local_source()->loading());

  release.set_value();
  ASSERT_TRUE(wait_idle());
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】"));
  EXPECT_THAT(status().toStdString(), StartsWith("「猫」"));
}

TEST_F(LocalDictionaryWindow, TheStatusSaysTheDictionaryIsPreparedUntilItCanBeSearched) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto excerpt = LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"));
  open_local("held", [released, excerpt] {
    released.wait();
    return excerpt;
  });
  EXPECT_EQ(status(), "辞書を準備中…");
  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([this] { return status().isEmpty(); }, 20000)) << status().toStdString();
  search("猫");
  EXPECT_THAT(status().toStdString(), StartsWith("「猫」2件"));
}

TEST_F(LocalDictionaryWindow, ASearchWhileAFailingLoadRunsEndsWithTheSameMessage) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  open_local("held", [released]() -> std::shared_ptr<const LocalDictionary> {
    released.wait();
    throw VelmoriError("DictionaryError", "cannot read held");
  });
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(window->state().busy);
  release.set_value();
  ASSERT_TRUE(wait_idle());
  const std::string told = LocalSource::failure_text("held", "DictionaryError: cannot read held");
  EXPECT_EQ(status().toStdString(), told);
  EXPECT_FALSE(error_logged());

  // The next search is refused at once with the same text.
  window->search_field()->setText("猫");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(status().toStdString(), told);
  EXPECT_EQ(window->workers_started(), 1);
}

TEST_F(LocalDictionaryWindow, TheExportHoldsEachPortionAsTheApiPageCarriesIt) {
  const std::string path = home.file("edict");
  write_text_file(path, two_pages_edict());
  const std::string saved = home.file("saved.txt");
  WindowConfig local = local_config(path);
  local.ask_save_path = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(saved); };
  window = std::make_unique<MainWindow>(local);
  window->show();
  search("テスト");
  EXPECT_EQ(window->state().entries.size(), 20u);
  EXPECT_FALSE(window->state().done);
  more();
  EXPECT_EQ(window->state().entries.size(), 25u);
  EXPECT_TRUE(window->state().done) << "the dictionary knows its last page";

  window->save_raw();
  std::ifstream in(saved);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), platform::native_line_breaks(window->client().last_json()));

  const auto dictionary = window->local_source()->dictionary();
  std::istringstream lines(content.str());
  std::string line;
  for (int page = 1; page <= 2; ++page) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "--- api page " + std::to_string(page) + " ---");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(nlohmann::json::parse(line), dictionary->api_page("テスト", page)) << "page " << page;
  }
  EXPECT_FALSE(std::getline(lines, line));

  // A new search starts a new record.
  search("犬");
  EXPECT_EQ(window->client().last_json().rfind("--- api page 1 ---\n", 0), 0u);
  EXPECT_EQ(window->client().last_json().find("テスト"), std::string::npos);
}

// More headwords read た than the list shows at once; the common ones, written in
// kanji, come first, and the one row that starts with た itself comes last.
const char* TA_EXCERPT =
    "他 [た] /(n) other/(P)/\n"
    "多 [た] /(n) many/(P)/\n"
    "田 [た] /(n) rice field/(P)/\n"
    "高い [たかい] /(adj-i) high/(P)/\n"
    "竹 [たけ] /(n) bamboo/(P)/\n"
    "谷 [たに] /(n) valley/(P)/\n"
    "楽しい [たのしい] /(adj-i) enjoyable/(P)/\n"
    "旅 [たび] /(n) journey/(P)/\n"
    "卵 [たまご] /(n) egg/(P)/\n"
    "たらこ [たらこ] /(n) cod roe/\n";

TEST_F(LocalDictionaryWindow, TheListOpensAtItsTopWithNothingChosen) {
  const std::string path = home.file("edict");
  write_text_file(path, encode_as(TA_EXCERPT, "EUC-JP"));
  open_local(path);
  ASSERT_TRUE(wait_loaded());
  type_in_field("た");
  QAbstractItemView* popup = window->completer()->popup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && offered().size() == 10; }, 5000))
      << offered().join(",").toStdString();
  ASSERT_EQ(offered().front(), "他");
  ASSERT_EQ(offered().back(), "たらこ");
  ASSERT_GT(offered().size(), window->completer()->maxVisibleItems()) << "the list must need scrolling";
  EXPECT_EQ(popup->indexAt(QPoint(2, 2)).row(), 0) << "the list opened scrolled away from its top";
  EXPECT_FALSE(popup->currentIndex().isValid());

  QTest::keyClick(popup, Qt::Key_Return);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "た");
  EXPECT_EQ(window->search_field()->text(), "た");

  // A row that does not start with what was typed shows whole in the field, and is searched.
  window->search_field()->clear();
  type_in_field("た");
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && offered().size() == 11; }, 5000));
  ASSERT_EQ(offered().mid(0, 2), (QStringList{"た", "他"})) << "the search just made comes first";
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Down);
  EXPECT_EQ(window->search_field()->text(), "他");
  QTest::keyClick(popup, Qt::Key_Return);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "他");
  EXPECT_EQ(window->search_field()->text(), "他");
}

const char* TABE_EXCERPT =
    "食べる [たべる] /(v1,vt) to eat/(P)/\n"
    "食べ物 [たべもの] /(n) food/(P)/\n"
    "食べ歩き [たべあるき] /(n) eating around/\n"
    "食べ放題 [たべほうだい] /(n) all you can eat/\n";

// Keys as the window system delivers them: to the open list while it is open, else to the
// widget with the focus.
void key_to_focus(Qt::Key key, const QString& text = {}) {
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* target = popup ? popup : QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::sendKeyEvent(QTest::Click, target, key, text, Qt::NoModifier);
}

TEST_F(LocalDictionaryWindow, ReturnInTheListSearchesWhatTheFieldShows) {
  const std::string path = home.file("edict");
  write_text_file(path, encode_as(TABE_EXCERPT, "EUC-JP"));
  open_local(path);
  ASSERT_TRUE(wait_loaded());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QAbstractItemView* popup = window->completer()->popup();
  // Typed one key at a time, each answered by its list before the next.
  const auto type_slowly = [&] {
    window->search_field()->clear();
    for (const QChar ch : QString("たべ")) {
      key_to_focus(Qt::Key_A, QString(ch));
      ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && offered().size() >= 4; }, 5000));
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(window->search_field()->text(), "たべ");
  };
  const auto return_searches = [&](const QString& expected) {
    key_to_focus(Qt::Key_Return);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(QString::fromStdString(window->state().word), expected);
    EXPECT_EQ(window->search_field()->text(), expected);
    EXPECT_FALSE(popup->isVisible());
  };

  // The keys move through the list; the field shows the row at once.
  type_slowly();
  key_to_focus(Qt::Key_Down);
  key_to_focus(Qt::Key_Down);
  const QString second = offered().value(1);
  ASSERT_FALSE(second.isEmpty());
  EXPECT_EQ(window->search_field()->text(), second);
  return_searches(second);
  EXPECT_THAT(view_text().toStdString(), StartsWith(second.toStdString()));

  // No row highlighted: what was typed.
  type_slowly();
  return_searches("たべ");

  // Down to a row and back up out of the list: what was typed again.
  type_slowly();
  key_to_focus(Qt::Key_Down);
  EXPECT_EQ(window->search_field()->text(), offered().value(0));
  key_to_focus(Qt::Key_Up);
  const QString shown = window->search_field()->text();
  return_searches(shown);

  // The pointer over a row: whatever the field shows.
  type_slowly();
  QTest::mouseMove(popup->viewport(), popup->visualRect(popup->model()->index(2, 0)).center());
  QCoreApplication::processEvents();
  const QString hovered = window->search_field()->text();
  return_searches(hovered);

  // The list just closed: what was typed.
  type_slowly();
  key_to_focus(Qt::Key_Escape);
  ASSERT_FALSE(popup->isVisible());
  return_searches("たべ");
}

TEST_F(LocalDictionaryWindow, TheRealEdictShowsTheDogFirstWithItsUkrainianLabel) {
  const std::string path = LocalDictionary::EDICT_PATH;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (Debian package edict)";
  open_local(path);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->kanji_source().loading(); }, 20000));
  search("犬");
  EXPECT_EQ(window->local_source()->unavailable(), "");
  // The kanji's card first, then the word.
  EXPECT_THAT(view_text().toStdString(), StartsWith("犬   漢字\n"));
  EXPECT_THAT(view_text().toStdString(), HasSubstr("\n\n犬  【いぬ】"));
  const QTextBlock first_sense = block_starting("1. ");
  ASSERT_TRUE(first_sense.isValid());
  EXPECT_THAT(first_sense.text().toStdString(), StartsWith("1. [іменник"));
  EXPECT_THAT(status().toStdString(), StartsWith("「犬」"));
}

TEST_F(LocalDictionaryWindow, TheRealEdictSaysUnderTheFirstEntryHowAnInflectedWordWasFound) {
  const std::string path = LocalDictionary::EDICT_PATH;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (Debian package edict)";
  open_local(path);
  search("たべました");
  EXPECT_THAT(view_text().toStdString(), StartsWith("食べる  【たべる】"));
  const QTextBlock found = block_starting("たべました → 食べる: ");
  ASSERT_TRUE(found.isValid()) << view_text().toStdString();
  EXPECT_THAT(found.text().toStdString(), HasSubstr("ввічлива форма"));
  // Only under the first entry, before its senses.
  EXPECT_EQ(view_text().count("たべました → "), 1);
  EXPECT_LT(view_text().indexOf("たべました → "), view_text().indexOf("1. "));

  search("食べる");
  EXPECT_THAT(view_text().toStdString(), StartsWith("食べる  【たべる】"));
  EXPECT_FALSE(view_text().contains(" → 食べる")) << "a headword typed as it is needs no line";
}

TEST_F(LocalDictionaryWindow, TheRealEdictShowsTheWordsOfASplitTextAsLinksThatSearchThem) {
  const std::string path = LocalDictionary::EDICT_PATH;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (Debian package edict)";
  open_local(path);
  window->resize(900, 700);
  search("今日はいい天気ですね");
  // The auxiliary stays with its word, and the characters of each word are joined so that no
  // line breaks inside it.
  const auto shown = [this] { return QString(view_text()).remove(QChar(0x2060)).toStdString(); };
  const std::string split_line = std::string(SPLIT_LABEL) + "今日 ｜ は ｜ いい ｜ 天気です ｜ ね";
  EXPECT_THAT(shown(), StartsWith(split_line + "\n今日  【きょう】"));
  EXPECT_THAT(status().toStdString(), StartsWith("「今日はいい天気ですね」"));
  if (!window->state().done) {
    more();
    EXPECT_THAT(shown(), StartsWith(split_line + "\n")) << "a further load keeps the row";
  }

  QTest::mouseClick(viewport(), Qt::LeftButton, {}, point_at(QString::fromUtf8("天\u2060気\u2060で\u2060す")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->state().word == "天気です"; }, 5000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->search_field()->text(), "天気です");
  EXPECT_THAT(view_text().toStdString(), StartsWith("天気  【てんき】")) << "one word with its auxiliary is no split text";
}

// A pasted page: the field once took 32,767 characters (a megabyte froze the window while it
// laid them out), nothing above 4,096 bytes was searched (0件 with no reason), and the status
// line and its tooltip carried the whole text.
TEST_F(LocalDictionaryWindow, ALongPasteIsCutAtAWordSearchedAndTheStatusSaysSoBriefly) {
  open_local(excerpt_file());
  ASSERT_TRUE(wait_loaded());
  // The limit falls inside 好き.
  QString page = QStringLiteral("ね");
  while (page.size() < (1 << 20)) page += QStringLiteral("犬が好き。猫も好き。");
  QGuiApplication::clipboard()->setText(page);
  window->search_field()->clear();
  window->search_field()->paste();
  EXPECT_LT(window->search_field()->text().size(), page.size() / 100) << "cut as it comes in";
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(wait_idle());

  const std::string word = window->state().word;
  const std::size_t searched = text::cp_length(word);
  EXPECT_LE(searched, LocalDictionary::MAX_KEYWORD_CHARS);
  EXPECT_GT(searched, LocalDictionary::MAX_KEYWORD_CHARS / 2);
  EXPECT_TRUE(page.toStdString().starts_with(word));
  EXPECT_THAT(word, Not(::testing::EndsWith("好"))) << "cut after a word, not inside one";
  EXPECT_FALSE(window->state().entries.empty());
  const std::string shown = status().toStdString();
  EXPECT_THAT(shown, StartsWith("長い文のため、最初の" + std::to_string(searched) + "文字だけを検索。"));
  EXPECT_THAT(shown, HasSubstr("「ね犬が好き。猫も好き。犬が好き。猫も好き…」"));
  EXPECT_LT(status().size(), 100);
  const std::string tip = window->status_label()->toolTip().toStdString();
  EXPECT_THAT(tip, StartsWith("「ね犬が好き。猫も好き。犬が好き。猫も好き…」は長い文のため"));
  EXPECT_THAT(tip, HasSubstr(shown)) << "the whole line";
  EXPECT_LT(window->status_label()->toolTip().size(), 200);
}

// Offline: the cut is said before the failure, the failure in Japanese, the HTTP client's
// message only in the tooltip.
TEST_F(LocalDictionaryWindow, ACutTextIsSaidBeforeATranslationFailureWhichIsSaidInJapanese) {
  WindowConfig offline = local_config(excerpt_file());
  offline.translator.free_origin = refused_address();
  window = std::make_unique<MainWindow>(offline);
  window->show();
  ASSERT_TRUE(wait_loaded());
  QString page;
  while (page.size() < 3000) page += QStringLiteral("犬が好き。猫も好き。");
  window->search_field()->setText(page);
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(wait_idle());
  const std::string shown = status().toStdString();
  EXPECT_THAT(shown, StartsWith("長い文のため、最初の"));
  EXPECT_THAT(shown, HasSubstr("⚠ 一部未翻訳: 翻訳サービスに接続できないため、英語のまま表示しています"));
  EXPECT_LT(shown.find("長い文"), shown.find("⚠"));
  EXPECT_THAT(shown, Not(HasSubstr("connect")));
  const std::string tip = window->status_label()->toolTip().toStdString();
  EXPECT_THAT(tip, StartsWith("「犬が好き。猫も好き。犬が好き。猫も好き。…」は長い文のため"));
  EXPECT_THAT(tip, HasSubstr("onnect")) << "the detail: " << tip;
}

TEST_F(LocalDictionaryWindow, AMissingMecabDictionaryIsToldOnceAfterTheFirstSearchsStatus) {
  for (const std::string& mecab_dir : {std::string(), home.file("no-mecab")}) {
    const auto excerpt = LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"), mecab_dir);
    const std::string missing = excerpt->missing();
    ASSERT_THAT(missing, HasSubstr("mecab-ipadic-utf8")) << mecab_dir;
    open_local("excerpt", [excerpt] { return excerpt; });
    EXPECT_THAT(status().toStdString(), Not(HasSubstr(missing))) << "told only after a search";

    search("ねこ");
    EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】")) << "the search works without it";
    EXPECT_THAT(status().toStdString(), StartsWith("「ねこ」"));
    EXPECT_THAT(status().toStdString(), ::testing::EndsWith("\u3000" + missing));
    search("犬");
    EXPECT_THAT(status().toStdString(), StartsWith("「犬」"));
    EXPECT_THAT(status().toStdString(), Not(HasSubstr(missing)));
    window.reset();
  }

  // With the MeCab dictionary nothing is told.
  const auto whole = LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"));
  if (!whole->missing().empty()) GTEST_SKIP() << "the MeCab dictionary is not installed";
  open_local("excerpt", [whole] { return whole; });
  search("ねこ");
  EXPECT_THAT(status().toStdString(), Not(HasSubstr("MeCab")));
}

}  // namespace

namespace {

// The tables a worker reads must outlive exit: a search (or a first build) still running
// when the window has closed and the process ends. The handler below is registered before
// the tables are first made, so it runs after their destructors would have: only then is
// the held load released, and the worker reads the inflection rules and the EUC-JP tables.
// Under AddressSanitizer a table destroyed at exit is a use after free that ends the
// process with an error.
std::promise<void>* exit_release = nullptr;
std::shared_future<void> search_ended;

void release_at_exit() {
  exit_release->set_value();
  // The worker lets go of the dictionary when its search has ended.
  search_ended.wait_for(std::chrono::seconds(20));
}

TEST_F(LocalDictionaryWindow, ClosingDuringASearchAndTheFirstBuildThenExitingTouchesNoFreedTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(release_at_exit);
        exit_release = new std::promise<void>();
        std::shared_future<void> released = exit_release->get_future().share();
        auto ended = std::make_shared<std::promise<void>>();
        search_ended = ended->get_future().share();
        // Made now, after the handler: destroyed before it runs, were they ever destroyed.
        (void)LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"));
        (void)deinflection::deinflect("食べました");
        open_local("held", [released, ended]() -> std::shared_ptr<const LocalDictionary> {
          released.wait();
          // The first build, after exit began: EUC-JP decoded, then searched.
          auto built = std::make_shared<std::shared_ptr<const LocalDictionary>>(
              LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP")));
          return std::shared_ptr<const LocalDictionary>(built->get(), [built, ended](const LocalDictionary*) {
            built->reset();
            ended->set_value();
          });
        });
        window->search_field()->setText("食べました");
        QTest::keyClick(window->search_field(), Qt::Key_Return);
        if (!window->state().busy) std::_Exit(3);
        window->close();
        window.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The keyless engine: a Ukrainian keyword's English from `to_english`, the glosses'
// Ukrainian from `to_ukrainian`, "uk:" before anything else.
FakeHandler engine(std::map<std::string, std::string> to_english, std::map<std::string, std::string> to_ukrainian) {
  return [to_english, to_ukrainian](const httplib::Request& req, httplib::Response& res) {
    const std::string q = req.get_param_value("q");
    const bool reverse = req.get_param_value("sl") == "uk" && req.get_param_value("tl") == "en";
    const auto& table = reverse ? to_english : to_ukrainian;
    std::string answer;
    std::istringstream lines(q);
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
      const auto it = table.find(line);
      answer += (first ? "" : "\n") + (it != table.end() ? it->second : "uk:" + line);
    }
    res.set_content(nlohmann::json::array({nlohmann::json::array({{answer, q}}), nullptr, reverse ? "uk" : "en"}).dump(),
                    "application/json; charset=utf-8");
  };
}

}  // namespace

TEST_F(LocalDictionaryWindow, AUkrainianKeywordIsSearchedAsItsEnglishAndTheStatusSaysWhich) {
  services.set_translation_handler(engine({{"собака", "dog"}}, {}));
  open_local(excerpt_file());
  search("собака");
  EXPECT_THAT(view_text().toStdString(), StartsWith("犬  【いぬ】"));
  EXPECT_THAT(status().toStdString(), StartsWith("«собака» → dog"));
  EXPECT_FALSE(error_logged());
}

TEST_F(LocalDictionaryWindow, OfflineAUkrainianKeywordFindsTheGlossesUkrainianOrSaysWhyNot) {
  services.set_translation_handler(engine({}, {{"dog", "собака"}}));
  open_local(excerpt_file());
  search("dog");  // the gloss's Ukrainian is kept in the cache
  ASSERT_THAT(view_text().toStdString(), HasSubstr("собака"));
  services.set_translation_handler({});
  services.fail_translation(503);
  search("Собака");
  EXPECT_THAT(view_text().toStdString(), StartsWith("犬  【いぬ】"));
  EXPECT_THAT(status().toStdString(), StartsWith("«Собака» → dog（保存済みの訳から）"));
  search("кіт");
  EXPECT_THAT(status().toStdString(), StartsWith("«кіт» を英語に訳せませんでした（"));
  EXPECT_THAT(status().toStdString(), HasSubstr("保存済みの訳にもありません"));
}

TEST_F(LocalDictionaryWindow, TagsAndWildcardsAreSearchedAndATagWithNoDataIsSaidFirst) {
  open_local(excerpt_file());
  search("#jlpt-n5 猫");
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】"));
  EXPECT_THAT(status().toStdString(), StartsWith("この辞書には #jlpt-n5 の情報がありません"));
  search("ね*");
  EXPECT_THAT(view_text().toStdString(), HasSubstr("猫舌"));
  EXPECT_THAT(view_text().toStdString(), HasSubstr("寝言"));
  EXPECT_THAT(view_text().toStdString(), Not(HasSubstr("食べる")));
  search("#verb");
  EXPECT_THAT(view_text().toStdString(), StartsWith("食べる  【たべる】"));
}

TEST_F(ReaderWindow, AServiceBuildSendsAUkrainianKeywordAsTyped) {
  services.set_pages("собака", {{make_entry("犬", "いぬ", "dog")}});
  open();
  search("собака");
  EXPECT_THAT(view_text().toStdString(), HasSubstr("犬"));
  // Sent to the service as typed; never to a translation engine.
  EXPECT_GT(services.api_hits(), 0);
  for (const std::string& line : services.translated_lines()) EXPECT_NE(line, "собака");
}

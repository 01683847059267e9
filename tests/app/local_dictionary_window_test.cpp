#include "window_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QStringListModel>

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const char* EDICT_EXCERPT =
    "犬 [いぬ] /(n) dog/(P)/\n"
    "猫 [ねこ] /(n) cat/(P)/\n"
    "猫舌 [ねこじた] /(n) being unable to eat hot food/\n"
    "寝言 [ねごと] /(n) talking in one's sleep/\n"
    "食べる [たべる] /(v1,vt) to eat/(P)/\n";

// The window of a build without a service origin: it serves the local dictionary itself.
class LocalDictionaryWindow : public WindowTest {
 protected:
  WindowConfig local_config(const std::string& edict_path) {
    WindowConfig local = config();
    local.service_origin = "";
    local.edict_path = edict_path;
    return local;
  }

  MainWindow& open_local(const std::string& edict_path) {
    window = std::make_unique<MainWindow>(local_config(edict_path));
    window->show();
    return *window;
  }

  bool wait_loaded() {
    return QTest::qWaitFor([this] { return !window->local_service()->loading(); }, 20000);
  }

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
  ASSERT_NE(window->local_service(), nullptr);
  EXPECT_THAT(window->client().api_url(), StartsWith(window->local_service()->origin() + "/"));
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
  // Typing still works; there is just nothing to complete from.
  window->search_field()->clear();
  type_in_field("ね");
  QTest::qWait(0);
  EXPECT_TRUE(offered().isEmpty());
}

TEST_F(LocalDictionaryWindow, SearchesTheLocalDictionaryAndCompletesFromItAfterTheHistory) {
  const std::string path = home.file("edict");
  write_text_file(path, encode_as(EDICT_EXCERPT, "EUC-JP"));
  open_local(path);
  search("ねこ");
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】"));
  EXPECT_EQ(services.api_hits(), 0);

  ASSERT_NE(window->local_service()->dictionary(), nullptr);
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

TEST_F(LocalDictionaryWindow, TheRealEdictShowsTheDogFirstWithItsUkrainianLabel) {
  const std::string path = LocalDictionary::EDICT_PATH;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (Debian package edict)";
  open_local(path);
  search("犬");
  EXPECT_EQ(window->local_service()->failure(), "");
  EXPECT_THAT(view_text().toStdString(), StartsWith("犬  【いぬ】"));
  const QTextBlock first_sense = block_starting("1. ");
  ASSERT_TRUE(first_sense.isValid());
  EXPECT_THAT(first_sense.text().toStdString(), StartsWith("1. [іменник"));
  EXPECT_THAT(status().toStdString(), StartsWith("「犬」"));
}

}  // namespace

/*
 * Checks the context menu of the result view through the real window and fake dictionary pages. A
 * test searches, selects text, and only then builds the menu, because whether an action is enabled
 * is read from the menu as it stands after that selection or running search. Triggering an action
 * is then followed to its effect on the clipboard or the window state.
 */
#include "reader_fixture.h"

#include <QClipboard>
#include <QMenu>

namespace {

class ViewMenu : public ReaderWindow {
 protected:
  void SetUp() override {
    services.set_pages("猫", {{cat_with_forms()}});
    services.set_pages("子猫", {{make_entry("子猫", "こねこ", "kitten")}});
    services.set_pages("ネコ【ねこ】", {{make_entry("ネコ", "ねこ", "cat")}});
    open_reader();
  }

  // view_menu hands over a raw pointer; the unique_ptr takes ownership, so the menu dies with the
  // caller's scope.
  std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(window->view_menu({10, 10})); }

  static QAction* action(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions()) {
      if (a->text() == text) return a;
    }
    // The fatal assertions of GoogleTest need a function returning void, so a missing label is
    // recorded as a non-fatal failure.
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }
};

TEST_F(ViewMenu, OurThreeActionsComeFirstAndTheToolkitsCopyIsGone) {
  auto shown = menu();
  const QList<QAction*> actions = shown->actions();
  ASSERT_GE(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "コピー");
  EXPECT_EQ(actions[1]->text(), "選択した語を検索");
  EXPECT_EQ(actions[2]->text(), "Anki用TSVを保存…");
  EXPECT_TRUE(actions[3]->isSeparator());
  bool select_all = false;
  // The toolkit's own actions are told apart by object name, as a label could match ours.
  for (QAction* a : actions) {
    EXPECT_NE(a->objectName(), "edit-copy");
    select_all = select_all || a->objectName() == "select-all";
  }
  EXPECT_TRUE(select_all);
  // Nothing selected, nothing shown.
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_FALSE(actions[1]->isEnabled());
  EXPECT_FALSE(actions[2]->isEnabled());
}

TEST_F(ViewMenu, CopyPutsTheSelectionOnTheClipboard) {
  search("猫");
  select("ネコ【ねこ】");
  auto shown = menu();
  QAction* copy = action(*shown, "コピー");
  ASSERT_TRUE(copy->isEnabled());
  // Emptied first, so that text left there earlier cannot satisfy the check.
  QApplication::clipboard()->clear();
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "ネコ【ねこ】");
}

TEST_F(ViewMenu, TheSelectedTextIsSearchedAsItIs) {
  search("猫");
  // The selection has a blank at each end; the word searched has neither.
  select(" 子猫 ");
  {
    auto shown = menu();
    QAction* look_up = action(*shown, "選択した語を検索");
    ASSERT_TRUE(look_up->isEnabled());
    look_up->trigger();
  }
  ASSERT_TRUE(window->state().busy);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "子猫");
  EXPECT_EQ(window->search_field()->text(), "子猫");

  // The selection is what is searched, reading and all.
  search("猫");
  select("ネコ【ねこ】");
  auto shown = menu();
  action(*shown, "選択した語を検索")->trigger();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "ネコ【ねこ】");
}

TEST_F(ViewMenu, ASelectionOverLinesBecomesOneLineAndBlanksAreNoWord) {
  search("猫");
  // The found cursor is anchored at the start of its match, so moving only the position stretches
  // the selection to the end of 他の表記. The expected text keeps the three blanks after 】, so runs of
  // blanks are not collapsed.
  QTextCursor lines = window->result_view()->document()->find("ねこ】");
  lines.setPosition(window->result_view()->document()->find("他の表記").selectionEnd(), QTextCursor::KeepAnchor);
  window->result_view()->setTextCursor(lines);
  EXPECT_EQ(window->selected_word(), "ねこ】   常用 / JLPT N5 他の表記");

  QTextCursor blank = window->result_view()->document()->find("  【");
  // Start plus 2 takes in the two blanks and leaves out the bracket.
  blank.setPosition(blank.selectionStart() + 2, QTextCursor::KeepAnchor);
  window->result_view()->setTextCursor(blank);
  ASSERT_TRUE(window->result_view()->textCursor().hasSelection());
  EXPECT_EQ(window->selected_word(), "");
  auto shown = menu();
  EXPECT_FALSE(action(*shown, "選択した語を検索")->isEnabled());
  EXPECT_TRUE(action(*shown, "コピー")->isEnabled());
}

TEST_F(ViewMenu, NoSearchOfTheSelectionWhileASearchRuns) {
  search("猫");
  select("子猫");
  // Held before Return is pressed, so the search is still running when the menu is built.
  services.hold_api();
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  auto shown = menu();
  EXPECT_FALSE(action(*shown, "選択した語を検索")->isEnabled());
  EXPECT_TRUE(action(*shown, "コピー")->isEnabled());
  // A direct call is ignored too while busy: the field keeps 犬, and that search ends normally.
  window->search_word("子猫");
  EXPECT_EQ(window->search_field()->text(), "犬");
  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "犬");
}

TEST_F(ViewMenu, TheViewsContextMenuEventOpensIt) {
  search("猫");
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(30, 30));
  QApplication::sendEvent(viewport(), &request);
  QMenu* opened = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return opened != nullptr;
  }, 5000));
  EXPECT_EQ(opened->actions().value(0)->text(), "コピー");
  opened->close();
}

}  // namespace

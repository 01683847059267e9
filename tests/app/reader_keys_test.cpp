/*
 * Sends keys to the widgets of a real MainWindow and checks who acts on them: the window's
 * shortcuts, the focused field or the open completion list. One fixture serves a word with two
 * result pages, for the keys that load more; the other makes two searches so that the completion
 * list has words to offer. A key that starts work makes the state busy at once, so tests check
 * that first, then wait_idle(), then the entries. Request and worker counts show that a key
 * started nothing extra.
 */
#include "reader_fixture.h"

#include "app/find_bar.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QInputMethodEvent>

#include <functional>

namespace {

// The pages hold 20 and 3 entries: a search for 語 ends with 20, one further load brings 23 and
// leaves nothing more to fetch.
class ReaderKeys : public ReaderWindow {
 protected:
  void SetUp() override {
    services.set_pages("語", {numbered_entries(1, 20), numbered_entries(21, 3)});
    open_reader();
  }
};

TEST_F(ReaderKeys, CtrlLAndEscapeSelectTheSearchFieldFromAnywhere) {
  search("語");
  struct Case {
    const char* name;
    QWidget* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"Ctrl+L in the view", window->result_view(), Qt::Key_L, Qt::ControlModifier},
      {"Esc in the view", window->result_view(), Qt::Key_Escape, Qt::NoModifier},
      {"Ctrl+L in a key field", window->google_key_field(), Qt::Key_L, Qt::ControlModifier},
      {"Esc in a key field", window->deepl_key_field(), Qt::Key_Escape, Qt::NoModifier},
      {"Esc in the search field", window->search_field(), Qt::Key_Escape, Qt::NoModifier},
  };
  for (const Case& c : cases) {
    // The selection is cleared first, so a selected 語 afterwards must come from the key, also in
    // the row that starts in the search field itself.
    window->search_field()->deselect();
    c.from->setFocus();
    // Focus may arrive only with later events; a key sent earlier would not test the intended
    // starting place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }, 5000)) << c.name;
    QTest::keyClick(c.from, c.key, c.modifiers);
    EXPECT_TRUE(window->search_field()->hasFocus()) << c.name;
    EXPECT_EQ(window->search_field()->selectedText(), "語") << c.name;
  }
  // The shortcut must not leave a letter in the key field it was pressed in.
  EXPECT_EQ(window->google_key_field()->text(), "");
  EXPECT_FALSE(window->state().busy);
}

TEST_F(ReaderKeys, CtrlEnterLoadsMoreWhenThatIsPossible) {
  search("語");
  ASSERT_EQ(window->state().entries.size(), 20u);
  window->search_field()->setFocus();
  QTest::keyClick(window->search_field(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(window->state().busy);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "語");
  EXPECT_EQ(window->state().entries.size(), 23u);
  EXPECT_TRUE(window->state().done);

  // Nothing more to load: the keypad's Enter with Ctrl does nothing.
  const int hits = services.api_hits();
  QTest::keyClick(window->result_view(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(services.api_hits(), hits);
}

TEST_F(ReaderKeys, CtrlEnterInTheViewLoadsMoreAndTypesNothing) {
  search("語");
  const QString before = view_text();
  window->result_view()->setFocus();
  QTest::keyClick(window->result_view(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  ASSERT_TRUE(window->state().busy);
  // Compared while the load is still running: once it ends, the three new entries change the text
  // anyway.
  EXPECT_EQ(view_text(), before);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().entries.size(), 23u);
}

TEST_F(ReaderKeys, CtrlEnterWhileASearchRunsDoesNothing) {
  search("語");
  // Holding the answer back keeps the search running for certain when Ctrl+Enter arrives, however
  // fast the machine is.
  services.hold_api();
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  // Taken after the held request has arrived, so that one is already counted and a further request
  // would make the numbers differ.
  const int hits = services.api_hits();
  QTest::keyClick(window->search_field(), Qt::Key_Return, Qt::ControlModifier);
  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(services.api_hits(), hits);
  EXPECT_EQ(window->state().entries.size(), 20u);
}

}  // namespace

TEST_F(ReaderKeys, CtrlEnterInTheSearchFieldSearchesAChangedWord) {
  services.set_pages("別の語", {numbered_entries(50, 2)});
  struct Case {
    const char* name;
    QString field;
    const char* word;    // of the state afterwards
    std::size_t entries;
  };
  // The field is compared without its outer spaces: " 語 " still means the shown word and loads 20
  // + 3 = 23 entries. An empty field also continues the shown word, while a different word
  // replaces the results with its own 2.
  const Case cases[] = {
      {"a new word is searched", "別の語", "別の語", 2},
      {"the same word loads more", " 語 ", "語", 23},
      {"an empty field loads more", "", "語", 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh first page of 20, since the previous one has replaced or
    // completed the results.
    search("語");
    const int workers = window->workers_started();
    window->search_field()->setText(c.field);
    window->search_field()->setFocus();
    QTest::keyClick(window->search_field(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(window->state().busy);
    ASSERT_TRUE(wait_idle());
    // Exactly one worker: the key either searches or loads more, never both.
    EXPECT_EQ(window->workers_started(), workers + 1);
    EXPECT_EQ(window->state().word, c.word);
    EXPECT_EQ(window->state().entries.size(), c.entries);
  }
}

// The search field's completion list is open: it takes the keys first.
class CompletionKeys : public ReaderWindow {
 protected:
  void SetUp() override {
    // Both words begin with the 猫 that open_list() enters, so both fit as completions.
    for (const char* word : {"猫", "猫舌"}) services.set_pages(word, {{make_entry(word, "ねこ", "cat")}});
    open_reader();
    search("猫");
    search("猫舌");
  }

  QAbstractItemView* open_list() {
    window->search_field()->clear();
    window->search_field()->setFocus();
    // Text committed by an input method counts as typed by the user. QLineEdit does not open its
    // completer for setText().
    QInputMethodEvent commit;
    commit.setCommitString("猫");
    QApplication::sendEvent(window->search_field(), &commit);
    QAbstractItemView* popup = window->completer()->popup();
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    // The list belongs to the completer, so the caller must not delete it. It is returned even if
    // it failed to appear, with the failure already recorded.
    return popup;
  }
};

TEST_F(CompletionKeys, SizeKeysWorkWhileTheListIsOpen) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int size;  // from 20
  };
  const Case cases[] = {
      {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, 21},
      {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, 19},
      {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, 18},
      {"Ctrl and the keypad's +", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set back to 20 for each row, because the row before has changed the size. Ctrl+0 goes to the
    // fixed 18, not one step down.
    window->set_text_size(20);
    window->apply_size();
    QAbstractItemView* popup = open_list();
    // Sent to the list and not to the field, as an open list is what receives the keyboard.
    QTest::keyClick(popup, c.key, c.modifiers);
    EXPECT_EQ(window->text_size(), c.size);
    // Headings stay 4 points above the text: 21 gives 25.
    EXPECT_EQ(window->fonts().head.pointSize(), c.size + 4);
    EXPECT_EQ(window->search_field()->text(), "猫");
    EXPECT_FALSE(window->state().busy);
    // Closes the list, so that the next open_list() waits for a new opening and not for one left
    // over.
    QTest::keyClick(popup, Qt::Key_Escape);
  }
}

TEST_F(CompletionKeys, EscapeClosesTheListFirst) {
  // The find bar is opened so that the second Escape has something visible to close, which tells
  // the two presses apart.
  window->open_find();
  ASSERT_TRUE(window->find_bar()->isVisible());
  QAbstractItemView* popup = open_list();
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(window->find_bar()->isVisible()) << "the first Escape closes only the list";
  EXPECT_EQ(window->search_field()->text(), "猫");
  EXPECT_FALSE(window->state().busy);

  QTest::keyClick(window->search_field(), Qt::Key_Escape);
  EXPECT_FALSE(window->find_bar()->isVisible());
}

// Ctrl+Q (Command+Q on macOS) closes the window, which ends the program, from
// wherever the keyboard is, the completion list included.
TEST_F(CompletionKeys, CtrlQClosesTheWindowFromAnywhere) {
  struct Case {
    const char* name;
    // A function and not a widget pointer: the window is destroyed after each row, and a stored
    // pointer would outlive its widget.
    std::function<QWidget*(MainWindow&)> focus;
  };
  const Case cases[] = {
      {"search field", [](MainWindow& w) { return static_cast<QWidget*>(w.search_field()); }},
      {"key field", [](MainWindow& w) { return static_cast<QWidget*>(w.deepl_key_field()); }},
      {"result view", [](MainWindow& w) { return static_cast<QWidget*>(w.result_view()); }},
      {"engine list", [](MainWindow& w) { return static_cast<QWidget*>(w.engine_box()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row uses the window from the fixture's own SetUp(); later rows find it reset and
    // build another.
    if (!window) SetUp();
    QWidget* target = c.focus(*window);
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }, 5000));
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    // Closing only hides the window here. The object lives until reset(), so its fields can still
    // be read.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->deepl_key_field()->text(), "");
    window.reset();
  }

  // The loop's last reset() left no window, so one is needed again for the case with the open
  // list.
  SetUp();
  QAbstractItemView* popup = open_list();
  QTest::keyClick(popup, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->search_field()->text(), "猫");
}

// Plain Q is typed; the size keys and Ctrl+L keep what they do.
TEST_F(CompletionKeys, CtrlQTakesNoOtherKey) {
  window->google_key_field()->setFocus();
  QTest::keyClicks(window->google_key_field(), "qQ");
  EXPECT_EQ(window->google_key_field()->text(), "qQ");
  QTest::keyClick(window->google_key_field(), Qt::Key_Equal, Qt::ControlModifier);
  // One step up from the starting size of 18, so Ctrl+= still reaches the window from a key field.
  EXPECT_EQ(window->text_size(), 19);
  QTest::keyClick(window->google_key_field(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(window->search_field()->hasFocus());
  EXPECT_TRUE(window->isVisible());
}

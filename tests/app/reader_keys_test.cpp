#include "reader_fixture.h"

namespace {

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
    window->search_field()->deselect();
    c.from->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }, 5000)) << c.name;
    QTest::keyClick(c.from, c.key, c.modifiers);
    EXPECT_TRUE(window->search_field()->hasFocus()) << c.name;
    EXPECT_EQ(window->search_field()->selectedText(), "語") << c.name;
  }
  EXPECT_EQ(window->google_key_field()->text(), "");
  EXPECT_FALSE(window->state().busy);
}

TEST_F(ReaderKeys, CtrlEnterLoadsMoreWhenThatIsPossible) {
  search("語");
  ASSERT_EQ(window->state().entries.size(), 20u);
  // The further load keeps the word of the search, whatever the field holds now.
  window->search_field()->setText("別の語");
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
  EXPECT_EQ(view_text(), before);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().entries.size(), 23u);
}

TEST_F(ReaderKeys, CtrlEnterWhileASearchRunsDoesNothing) {
  search("語");
  services.hold_api();
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  const int hits = services.api_hits();
  QTest::keyClick(window->search_field(), Qt::Key_Return, Qt::ControlModifier);
  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(services.api_hits(), hits);
  EXPECT_EQ(window->state().entries.size(), 20u);
}

}  // namespace

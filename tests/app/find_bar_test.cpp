/*
 * Works the find bar of a real window with keys and clicks, then compares the bar's matches and
 * count label with the view's cursor and extra selections. SetUp() leaves a page on show that has
 * four matches for "meaning", and the expected counts rest on those entries. Other cases check
 * where the bar lies relative to the view's text area and what happens to the matches when the bar
 * closes or the page changes.
 */
#include "app/find_bar.h"

#include "reader_fixture.h"

#include <QToolButton>

namespace {

class FindInView : public ReaderWindow {
 protected:
  void SetUp() override {
    // "meaning 1" ... "meaning 3" and one "MEANING" in another case.
    auto entries = numbered_entries(1, 3);
    // Found only if the search ignores case. It comes last on the page, so it is match 4 of 4.
    entries.push_back(make_entry("意味", "いみ", "MEANING of it"));
    services.set_pages("語", {entries});
    // The page for the second search holds "meaning 7" and "meaning 8", two matches instead of
    // four.
    services.set_pages("別", {numbered_entries(7, 2)});
    open_reader();
    search("語");
  }

  FindBar* bar() const { return window->find_bar(); }
  int highlighted() const { return static_cast<int>(window->result_view()->extraSelections().size()); }
  QString current_text() const { return window->result_view()->textCursor().selectedText(); }

  // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the bar
  // closed. setText() replaces the whole field at once, unlike keyClicks(), which types at the
  // cursor.
  void open_with(const char* text) {
    QTest::keyClick(window->result_view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isVisible());
    bar()->field()->setText(text);
  }
};

TEST_F(FindInView, CtrlFOpensTheBarAndEveryMatchIsHighlighted) {
  // Taken before any search, as the reference for the check that highlighting leaves the document
  // untouched.
  const QString html = window->result_view()->document()->toHtml();
  window->result_view()->setFocus();
  QTest::keyClick(window->result_view(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(bar()->isVisible());
  EXPECT_TRUE(bar()->field()->hasFocus());
  // It sits at the view's top right, in a strip of its own above the text: no line is covered.
  const QRect area = window->result_view()->viewport()->geometry();
  // contentsRect() takes in the strip and the viewport does not, so the bar must lie inside the
  // first and clear of the second.
  EXPECT_TRUE(window->result_view()->contentsRect().contains(bar()->geometry()));
  EXPECT_FALSE(area.intersects(bar()->geometry())) << bar()->geometry().x() << "," << bar()->geometry().y();
  EXPECT_GT(bar()->geometry().center().x(), area.center().x());

  QTest::keyClicks(bar()->field(), "meaning");
  EXPECT_EQ(bar()->matches().size(), 4u);
  EXPECT_EQ(highlighted(), 4);
  EXPECT_EQ(bar()->current(), 0);
  EXPECT_EQ(current_text(), "meaning");
  // current() counts from 0 and the label from 1: index 0 of four matches reads "1/4".
  EXPECT_EQ(bar()->count_label()->text(), "1/4");
  // The highlights lie over the text: its formats stay as they were.
  EXPECT_EQ(window->result_view()->document()->toHtml(), html);

  // Typed after what is there, so the field now reads "meaning 2", which a single entry contains.
  QTest::keyClicks(bar()->field(), " 2");
  EXPECT_EQ(bar()->matches().size(), 1u);
  EXPECT_EQ(highlighted(), 1);
  EXPECT_EQ(bar()->count_label()->text(), "1/1");
  bar()->field()->setText("no such text");
  EXPECT_EQ(highlighted(), 0);
  EXPECT_EQ(bar()->count_label()->text(), "0/0");
}

TEST_F(FindInView, ReturnAndTheButtonsStepThroughTheMatchesRoundTheEnds) {
  open_with("meaning");
  std::vector<int> starts;
  // The expected positions come from matches(), so the test does not depend on how the page is
  // laid out.
  for (const QTextCursor& match : bar()->matches()) starts.push_back(match.selectionStart());
  const auto at = [&] { return window->result_view()->textCursor().selectionStart(); };
  ASSERT_EQ(at(), starts[0]);
  QTest::keyClick(bar()->field(), Qt::Key_Return);
  EXPECT_EQ(at(), starts[1]);
  QTest::mouseClick(bar()->next_button(), Qt::LeftButton);
  EXPECT_EQ(at(), starts[2]);
  QTest::keyClick(bar()->field(), Qt::Key_Enter);
  EXPECT_EQ(at(), starts[3]);
  EXPECT_EQ(current_text(), "MEANING");
  // From the last match a step forward wraps to the first, and Shift+Return wraps back to the
  // last. One more step back lands on index 2, hence "3/4" below.
  QTest::keyClick(bar()->field(), Qt::Key_Return);
  EXPECT_EQ(at(), starts[0]);
  QTest::keyClick(bar()->field(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(at(), starts[3]);
  QTest::mouseClick(bar()->previous_button(), Qt::LeftButton);
  EXPECT_EQ(at(), starts[2]);
  EXPECT_EQ(bar()->count_label()->text(), "3/4");
  // The current match stands out from the others.
  const auto marks = window->result_view()->extraSelections();
  // Index 2 is the current match, while 0 and 1 are ordinary ones and must look alike.
  EXPECT_NE(marks[2].format.background(), marks[0].format.background());
  EXPECT_EQ(marks[1].format.background(), marks[0].format.background());
}

TEST_F(FindInView, EscapeClosesTheBarAndTakesTheHighlightsAway) {
  open_with("meaning");
  ASSERT_EQ(highlighted(), 4);
  QTest::keyClick(bar()->field(), Qt::Key_Escape);
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_EQ(highlighted(), 0);
  EXPECT_TRUE(window->result_view()->hasFocus());
  // With the bar closed, Esc is the search field's again.
  QTest::keyClick(window->result_view(), Qt::Key_Escape);
  EXPECT_TRUE(window->search_field()->hasFocus());

  // Opened a second time to check that the close button clears the highlights as Esc does.
  open_with("meaning");
  QTest::mouseClick(bar()->close_button(), Qt::LeftButton);
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_EQ(highlighted(), 0);
}

TEST_F(FindInView, TheBarFollowsTheViewsSizeAndFont) {
  open_with("meaning");
  // Kept as a number, because the clicks on the bigger button change the bar itself.
  const int width = bar()->width();
  // In a strip of its own above the text: it covers no line (the split row is the first).
  const auto inside = [&] {
    const ResultView* view = window->result_view();
    return view->contentsRect().contains(bar()->geometry()) && !view->viewport()->geometry().intersects(bar()->geometry());
  };
  EXPECT_TRUE(inside());
  for (int i = 0; i < 3; ++i) QTest::mouseClick(window->bigger_button(), Qt::LeftButton);
  EXPECT_GT(bar()->width(), width);
  EXPECT_TRUE(inside());
  window->resize(window->width() - 100, window->height());
  // The new layout may arrive with later events, so the position is polled for up to 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return inside(); }, 5000))
      << "bar at " << bar()->geometry().x() << ", " << bar()->width() << " wide";
  // Both sides use QRect::right(), so its off-by-one cancels out and the bar ends exactly 4 pixels
  // short of the viewport's edge.
  EXPECT_EQ(bar()->geometry().right(), window->result_view()->viewport()->geometry().right() - 4);
  // Closed, the strip goes with it.
  QTest::keyClick(bar()->field(), Qt::Key_Escape);
  // With the strip gone, the text area starts at the very top of the view again.
  EXPECT_EQ(window->result_view()->viewport()->geometry().top(), window->result_view()->contentsRect().top());
}

TEST_F(FindInView, TheSelectionIsWhatIsLookedFor) {
  select("meaning 3");
  QTest::keyClick(window->result_view(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(bar()->field()->text(), "meaning 3");
  // The text taken over is itself selected in the field, so typing replaces it.
  EXPECT_EQ(bar()->field()->selectedText(), "meaning 3");
  EXPECT_EQ(bar()->matches().size(), 1u);
}

// The bar stays open while the page is replaced. Its matches must be found anew in the new text,
// so the count drops from 4 to 2.
TEST_F(FindInView, ANewPageIsSearchedAgain) {
  open_with("meaning");
  ASSERT_EQ(highlighted(), 4);
  window->search_field()->setText("別");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(wait_idle());
  // Makes sure the new page is on show first; otherwise the counts below could be those of the old
  // one.
  ASSERT_TRUE(view_text().contains("meaning 7"));
  EXPECT_EQ(bar()->matches().size(), 2u);
  EXPECT_EQ(highlighted(), 2);
  EXPECT_EQ(window->result_view()->extraSelections()[0].cursor.selectedText(), "meaning");
}

}  // namespace

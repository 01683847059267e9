/*
 * Feeds display rows to the result view and reads back what it built: text blocks, margins, line
 * breaks, scroll position and the button embedded in the text. The fixture keeps one shown view,
 * and its show() helper passes rows and page flags to show_page, after which the tests query the
 * QTextDocument or its layout. A row becomes one text block, so a row's index is also its block
 * number, and the tests lean on this throughout. Pixel checks depend on the 600 by 400 size set by
 * the fixture, and some force the layout to finish before they look at lines. The Bmp test needs
 * no view and checks the string conversion by itself.
 */
#include "app/result_view.h"
#include "build_config.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

DisplayRow row(const char* kind, std::vector<RowPart> parts = {}) { return {kind, std::move(parts)}; }

// An entry takes exactly six rows, the empty gap row included, so the headword of entry n (counted
// from 0) is row 6 * n. The focus test computes its row numbers from this; adding or removing a
// row here shifts them.
std::vector<DisplayRow> entry_rows(const std::string& word) {
  return {row("head", {{"head", word}, {"jp", "  【よみ】"}}),
          row("sub", {{"note", "他の表記: "}, {"jp", "別"}}),
          row("sense", {{"pos", "1. "}, {"uk", "значення"}, {"en", "  ［meaning］"}}),
          row("ex_jp", {{"jp", "例文です"}}),
          row("ex_uk", {{"uk", "приклад"}}),
          row("gap")};
}

class ResultViewTest : public ::testing::Test {
 protected:
  // The base size of 18 is what the styles derive other sizes from. The restyling test changes it
  // to 24 and expects both body text and headword to follow.
  ResultViewTest() : view(TextStyles(AppFonts::make({"DejaVu Sans", "Noto Sans CJK JP"}, 18))) {
    view.resize(600, 400);
    view.show();
  }

  // The rows go to the view by address, and many callers pass a temporary that dies once this call
  // returns. The pointer must therefore not be used after show_page.
  void show(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus = std::nullopt,
            bool done = false, bool busy = false, std::string notice = "") {
    view.show_page({&rows, std::move(notice), focus, done, busy});
  }

  QTextBlock block(int n) const { return view.document()->findBlockByNumber(n); }

  ResultView view;
};

TEST_F(ResultViewTest, LineSpacingIsCarriedIntoTheNextLinesSpaceAbove) {
  auto rows = entry_rows("猫");
  rows.push_back(row("head", {{"head", "犬"}}));
  show(rows);
  struct Expect {
    const char* text;
    int top, left, indent;
  };
  // Space below a row is moved to the top margin of the next block. The sub row gets 0 + 2 from
  // the head, the sense row has its own 3, and the empty gap row gets the 4 that belongs below the
  // Ukrainian example.
  const Expect expected[] = {
      {"猫  【よみ】", 14, 0, 0},
      {"他の表記: 別", 2, 24, 0},            // the head's 2 below
      {"1. значення  ［meaning］", 3, 48, -24},
      {"例文です", 4, 48, 0},
      {"приклад", 0, 48, 0},
      {"", 4, 0, 0},                         // the example's 4 below
      {"犬", 14, 0, 0},
      {"", 2, 0, 0},                         // the blank line after the rows
  };
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    const QTextBlock b = block(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(b.text(), QString::fromUtf8(expected[i].text));
    EXPECT_EQ(b.blockFormat().topMargin(), expected[i].top);
    // The bottom margin has to stay 0, since the space below is already counted in the next
    // block's top margin.
    EXPECT_EQ(b.blockFormat().bottomMargin(), 0);
    EXPECT_EQ(b.blockFormat().leftMargin(), expected[i].left);
    EXPECT_EQ(b.blockFormat().textIndent(), expected[i].indent);
  }
}

TEST_F(ResultViewTest, WrappedSenseLinesHangBelowTheFirstLinesText) {
  std::string words;
  // Sixty times five characters gives 300, far more than fits on one line of a 600 pixel view.
  for (int i = 0; i < 60; ++i) words += "word ";
  show({row("sense", {{"pos", "1. "}, {"uk", words}})});
  const QTextLayout* layout = block(0).layout();
  ASSERT_GT(layout->lineCount(), 1);
  // The first line starts at left margin plus indent, 48 - 24 = 24, which leaves room for the
  // number. Wrapped lines have no indent and start at 48.
  EXPECT_EQ(layout->lineAt(0).x(), 24);
  EXPECT_EQ(layout->lineAt(1).x(), 48);
}

TEST_F(ResultViewTest, NoRowsShowOnlyTheNoResultText) {
  // Filling the view first means that the empty showing also has to clear old text and the old
  // button.
  show(entry_rows("猫"));
  show({}, std::nullopt, false, false, "notice");
  // The comparison covers the whole text, so neither the notice passed above nor the footer may
  // appear when there are no rows.
  EXPECT_EQ(view.document()->toPlainText(), "見つかりませんでした。");
  EXPECT_EQ(view.more_button(), nullptr);
}

TEST_F(ResultViewTest, FooterAndNoticeInTheNoteStyle) {
  show(entry_rows("猫"), std::nullopt, true, false, "（例文を取得できませんでした: x）");
  const QString text = view.document()->toPlainText();
  EXPECT_TRUE(text.endsWith("\n（これで全部です）\n辞書データ: JMdict/EDICT (© EDRDG)\u3000例文: Tatoeba\u3000— " +
                            QString(build_config::SERVICE_LABEL) + " より\n（例文を取得できませんでした: x）"))
      << text.toStdString();
  // The notice comes after the footer as the last block, and its first fragment carries the note
  // colour.
  const QTextBlock last = view.document()->lastBlock();
  EXPECT_EQ(last.begin().fragment().charFormat().foreground().color().name(), "#777777");
}

TEST_F(ResultViewTest, CharactersBeyondTheBasicPlaneAreKept) {
  // The first character lies above U+FFFF and takes two UTF-16 units in a QString. It must reach
  // the document as it is, unlike in bmp(), which replaces such characters.
  show({row("head", {{"head", "𠮷野家"}})});
  EXPECT_TRUE(view.document()->toPlainText().startsWith("𠮷野家"));
}

// The words of a split text as its row carries them.
DisplayRow split_of(const std::vector<std::string>& words) { return split_row(words); }

// Where each line of a block starts, as text offsets.
std::vector<int> line_starts(const QTextBlock& b) {
  // The offsets count from the start of the block, not of the document. A block that has not been
  // laid out has no lines and gives an empty list, so callers finish the layout first.
  std::vector<int> starts;
  const QTextLayout* layout = b.layout();
  for (int i = 0; i < layout->lineCount(); ++i) starts.push_back(layout->lineAt(i).textStart());
  return starts;
}

TEST_F(ResultViewTest, ASplitTextsRowWrapsBetweenWordsOnly) {
  const std::vector<std::string> words = {"レストラン", "で", "布団", "が", "変わる", "レストラン", "で", "布団",
                                          "が", "変わる", "レストラン", "に", "行きました"};
  view.resize(260, 400);
  // Unfolding comes before show() so that the row is written out in full and no ellipsis cuts it.
  view.set_split_unfolded(true);
  show({split_of(words)});
  // Qt lays out a document in steps; asking for its size makes it finish, so the line count below
  // is final.
  view.document()->documentLayout()->documentSize();
  const QTextBlock b = block(0);
  const QString text = b.text();
  ASSERT_GT(b.layout()->lineCount(), 2) << "the view is narrow enough to wrap";
  // Each line begins with a word whole (after the label and any separator).
  const int label = static_cast<int>(QString::fromUtf8(SPLIT_LABEL).size());
  for (int start : line_starts(b)) {
    if (start < label) continue;  // the label's own words
    // U+2060 is the word joiner, an invisible character that forbids a line break where it stands.
    // It is taken out here so that the rest of the line can be compared with the plain words.
    const QString rest = text.mid(start).remove(QChar(0x2060)).trimmed();
    bool at_word = false;
    for (const std::string& w : words) at_word = at_word || rest.startsWith(QString::fromStdString(w));
    EXPECT_TRUE(at_word) << "a line starts inside a word or with the bar: " << rest.left(8).toStdString();
  }
  // What a copy takes is the text as written.
  view.selectAll();
  view.copy();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_FALSE(copied.contains(QChar(0x2060)));
  // In the block the space before the bar is a no-break space, as the folding test shows. The
  // copied text is expected to have ordinary spaces there.
  EXPECT_TRUE(copied.contains(QString::fromUtf8("レストラン ｜ で ｜ 布団")));
}

TEST_F(ResultViewTest, ALongTextsRowShowsItsFirstWordsAndUnfoldsTheRest) {
  std::vector<std::string> words;
  for (int i = 0; i < 150; ++i) words.push_back(i % 2 ? "猫" : "食べる");
  // This word occurs once, at the very end, so its presence tells whether the row was shown whole
  // or cut.
  words.push_back("終わり");
  const std::vector<DisplayRow> rows = {split_of(words), row("head", {{"head", "犬"}})};
  show(rows);
  view.document()->documentLayout()->documentSize();
  QString first = block(0).text().remove(QChar(0x2060));
  EXPECT_FALSE(first.contains(QString::fromUtf8("終わり")));
  EXPECT_TRUE(first.endsWith(QString::fromUtf8("…"))) << first.right(10).toStdString();
  // The row may take one line more than SPLIT_LINES. The next check confirms that the cut row is
  // still a single block, with the headword right after it as block 1.
  EXPECT_LE(block(0).layout()->lineCount(), ResultView::SPLIT_LINES + 1);
  EXPECT_TRUE(block(1).text().startsWith(QString::fromUtf8("犬")));

  view.set_split_unfolded(true);
  show(rows);
  first = block(0).text().remove(QChar(0x2060));
  EXPECT_TRUE(first.endsWith(QString::fromUtf8("終わり")));
  EXPECT_FALSE(first.contains(QString::fromUtf8("…")));
  // A short text needs no fold.
  view.set_split_unfolded(false);
  show({split_of({"今日", "は"})});
  // The no-break space ties the bar to the word before it, and the ordinary space after the bar
  // leaves a place to wrap. A line can thus end with a bar but not begin with one.
  EXPECT_EQ(block(0).text().remove(QChar(0x2060)), QString::fromUtf8(SPLIT_LABEL) + "今日\u00A0｜ は");
}

TEST(Bmp, ReplacesOnlyCharactersAboveTheBasicPlane) {
  // A surrogate pair becomes one U+FFFD, not two, so the six UTF-16 units of the input come out as
  // four.
  EXPECT_EQ(bmp("a𠮷b😀"), QString("a\uFFFDb\uFFFD"));
  EXPECT_EQ(bmp("猫 кіт"), QString("猫 кіт"));
  // A high surrogate with no partner does not form a character above the basic plane and is passed
  // through unchanged.
  const QString lone = QString(QChar(0xD800)) + "x";
  EXPECT_EQ(bmp(lone), lone);
}

TEST_F(ResultViewTest, EmbeddedButtonSitsOnItsObjectAndScrollsWithTheText) {
  std::vector<DisplayRow> rows;
  // Thirty entries make 180 rows, much taller than the view, so the scroll bar has a range to move
  // in.
  for (int i = 0; i < 30; ++i) {
    auto more = entry_rows("語" + std::to_string(i));
    rows.insert(rows.end(), more.begin(), more.end());
  }
  // The busy flag still creates the button but leaves it disabled, unlike the done flag, which
  // leaves it out.
  show(rows, std::nullopt, false, true);
  QPushButton* button = view.more_button();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->parentWidget(), view.viewport());

  const QRectF object = view.embedded().object_rect();
  ASSERT_FALSE(object.isEmpty());
  // The object reserved in the text is larger than the button: 4 pixels on the left and right, 8
  // above and below.
  EXPECT_EQ(object.size(), QSizeF(button->sizeHint()) + QSizeF(8, 16));

  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(bar->maximum());
  EXPECT_TRUE(button->isVisible());
  // The object's rectangle is in document coordinates and the button's position in viewport
  // coordinates, so the scroll value is subtracted. Scrolling back by 50 therefore moves the
  // button down by 50.
  EXPECT_EQ(button->pos(), object.topLeft().toPoint() + QPoint(4, 8) - QPoint(0, bar->value()));
  const int y_at_end = button->y();
  bar->setValue(bar->maximum() - 50);
  EXPECT_EQ(button->y(), y_at_end + 50);

  // Clicking it asks for more.
  int asked = 0;
  QObject::connect(&view, &ResultView::more_requested, [&] { ++asked; });
  // The busy showing left the button disabled, and a disabled button takes no clicks.
  button->setEnabled(true);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(asked, 1);

  // The user deletes the object character from the editable view.
  QTextCursor cursor = view.document()->find(QString(QChar::ObjectReplacementCharacter));
  ASSERT_FALSE(cursor.isNull());
  cursor.removeSelectedText();
  // Pending events are run first, so the view may hide the button after the edit and not within
  // it.
  QApplication::processEvents();
  EXPECT_FALSE(button->isVisible());
}

TEST_F(ResultViewTest, ButtonKeepsTheFontItIsGiven) {
  QFont small("DejaVu Sans");
  small.setPointSize(9);
  // The font is set before a button exists, so the view has to remember it for the one that show()
  // creates.
  view.set_button_font(small);
  show(entry_rows("猫"));
  ASSERT_NE(view.more_button(), nullptr);
  EXPECT_EQ(view.more_button()->font().pointSize(), 9);
  EXPECT_NE(view.font().pointSize(), 9);
  QFont larger = small;
  larger.setPointSize(14);
  const qreal before = view.embedded().object_rect().height();
  // This time a button is present. Its font changes in place and the space reserved in the text
  // has to grow with it.
  view.set_button_font(larger);
  EXPECT_EQ(view.more_button()->font().pointSize(), 14);
  EXPECT_GT(view.embedded().object_rect().height(), before);
}

TEST_F(ResultViewTest, ANewShowingReplacesTheButton) {
  show(entry_rows("猫"));
  QPointer<QPushButton> first = view.more_button();
  ASSERT_TRUE(first);
  show(entry_rows("犬"), std::nullopt, true);
  EXPECT_EQ(view.more_button(), nullptr);
  // deleteLater() takes effect when its event is delivered. Sending those events by hand destroys
  // the old button now, and the QPointer then turns null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_FALSE(view.document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
}

TEST_F(ResultViewTest, FocusRowBecomesTheTopLineOrTheViewEndsWithTheText) {
  std::vector<DisplayRow> rows;
  for (int i = 0; i < 40; ++i) {
    auto more = entry_rows("語" + std::to_string(i));
    rows.insert(rows.end(), more.begin(), more.end());
  }
  // Row 60 is the headword of entry 10, with enough text below it to bring that line to the top of
  // the view.
  show(rows, 6 * 10);
  QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
  const int top = static_cast<int>(layout->blockBoundingRect(block(6 * 10)).top());
  EXPECT_EQ(view.verticalScrollBar()->value(), top);

  // Row 234 starts the last of the 40 entries. Less than a view's height follows it, so the scroll
  // bar stops at its maximum.
  show(rows, 6 * 39);
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  // With a maximum of 0 the check above would hold even if nothing had scrolled.
  EXPECT_GT(view.verticalScrollBar()->maximum(), 0);

  show(rows);
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST_F(ResultViewTest, NewStylesRestyleTheTextShown) {
  show(entry_rows("猫"));
  view.set_styles(TextStyles(AppFonts::make({"DejaVu Sans", "Noto Sans CJK JP"}, 24)));
  const QTextBlock head = block(0);
  // The headword is set 4 points above the base size: 24 + 4 = 28.
  EXPECT_EQ(head.begin().fragment().charFormat().font().pointSize(), 28);
  EXPECT_EQ(head.begin().fragment().charFormat().foreground().color().name(), "#1f4e8c");
  const QTextBlock sense = block(2);
  for (auto it = sense.begin(); !it.atEnd(); ++it) EXPECT_EQ(it.fragment().charFormat().font().pointSize(), 24);
  EXPECT_EQ(view.document()->defaultFont().pointSize(), 24);
}

}  // namespace

/*
 * Opens a real main window and checks its layout, texts, fonts, start values and behaviour at
 * rest. A test that needs settings of its own writes .velmori_uk.json before open(), because the
 * start values come from that file. Size changes and queued layout work go through the event loop,
 * so tests that measure after a change run processEvents() first. A search started by a key press
 * runs on after the key event, so wait_idle() must succeed before its effects are read.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QScreen>

namespace {

// Measures widgets in one shared coordinate system, the central widget's, so items from different
// rows and nested containers can be compared.
class MainWindowLayout : public WindowTest {
 protected:
  static int right_of(const QWidget* w) { return w->geometry().right() + 1; }
  static int left_of(const QWidget* w) { return w->geometry().left(); }
  // Geometry relative to the central widget.
  QRect in_window(const QWidget* w) const {
    // mapTo() climbs through every parent up to the central widget. geometry() alone is relative
    // to the direct parent, so it would give wrong distances for widgets nested in a row.
    return QRect(w->mapTo(window->centralWidget(), QPoint(0, 0)), w->size());
  }
  // Finds a label that the test reaches only by its text. The match is exact and the first hit
  // wins; with no hit the result is null, so a caller must check it before measuring.
  QLabel* label_with(const char* text) const {
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->text() == QString::fromUtf8(text)) return label;
    }
    return nullptr;
  }
  // QRect::right() is the last column inside the rectangle, hence the + 1. A left widget at x 8
  // and 100 wide has right() 107; a right widget starting at 116 gives 116 - 108 = 8. Overlapping
  // widgets give a negative gap.
  int gap(const QWidget* left, const QWidget* right) const {
    return in_window(right).left() - (in_window(left).right() + 1);
  }
};

TEST_F(MainWindowLayout, TitleSizeAndPlace) {
  // Small text, so the rows fit the placed window on the offscreen screen (800 wide);
  // larger text grows the window past its placed size (text_size_test).
  write_text_file(home.file(".velmori_uk.json"), "{\"font_size\": 10}");
  open();
  QApplication::processEvents();
  EXPECT_EQ(window->windowTitle(),
            QString("日本語→ウクライナ語辞典（") + build_config::SERVICE_LABEL + " 変換） v1.3");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The wanted size is cut to the screen less a margin: on a screen 800 wide the width is
  // min(1000, 740) = 740.
  EXPECT_EQ(window->width(), std::min(1000, screen.width() - 60));
  EXPECT_EQ(window->height(), std::min(780, screen.height() - 120));
  EXPECT_EQ(window->pos(), QPoint(20, 20));
}

TEST_F(MainWindowLayout, LargestTextSizeKeepsTheWindowOnTheScreen) {
  open();
  // The width at the starting text size is the baseline for both comparisons below.
  const int width = window->width();
  window->set_text_size(40);
  window->apply_size();
  QApplication::processEvents();
  // The window grows as far as the offscreen screen allows; the rows are cut at its edge.
  EXPECT_GE(window->width(), width);
  // frameGeometry() includes the window frame, so the title bar and borders must fit on the screen
  // too, not just the contents.
  EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
  // If the layout's minimum grew with the text, it could force the window wider than the screen.
  // It must stay within the starting width even at size 40.
  EXPECT_LE(window->minimumSizeHint().width(), width);
  // The bar is anchored at the right, so its buttons stay reachable.
  const QPoint export_right = window->export_button()->mapTo(window.get(), window->export_button()->rect().topRight());
  // The button's right edge, in window coordinates, must lie inside the window and within 40
  // pixels of its right edge.
  EXPECT_LE(export_right.x(), window->width());
  EXPECT_GE(export_right.x(), window->width() - 40);
}

// No settings file is written here, so the size label shows the default of 18. Both result-related
// labels start empty, and loading more is disabled until there is something to continue.
TEST_F(MainWindowLayout, WidgetsCarryTheirTexts) {
  open();
  EXPECT_EQ(window->search_button()->text(), "検索");
  EXPECT_EQ(window->more_button()->text(), "More Words ＞");
  EXPECT_EQ(window->examples_box()->text(), "例文を表示");
  EXPECT_EQ(window->keep_english_box()->text(), "英語原文を［ ］で併記");
  EXPECT_EQ(window->remember_keys_box()->text(), "APIキーを保存");
  EXPECT_EQ(window->export_button()->text(), "受信データを保存");
  EXPECT_EQ(window->bigger_button()->text(), "A＋");
  EXPECT_EQ(window->smaller_button()->text(), "A－");
  EXPECT_EQ(window->size_label()->text(), "文字 18");
  EXPECT_EQ(window->count_label()->text(), "");
  EXPECT_EQ(window->status_label()->text(), "");
  EXPECT_TRUE(window->export_button()->isEnabled());
  EXPECT_TRUE(window->search_button()->isEnabled());
  EXPECT_FALSE(window->more_button()->isEnabled());
  EXPECT_EQ(window->result_view()->document()->toPlainText(), "");
  EXPECT_FALSE(window->result_view()->isReadOnly());

  // These captions are collected from the widget tree and compared by content, so their order does
  // not matter.
  QStringList labels;
  for (QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
  for (const char* text : {"日本語:", "   翻訳:", "Google APIキー:", "DeepL APIキー:"}) {
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  }

  QComboBox* engines = window->engine_box();
  EXPECT_FALSE(engines->isEditable());
  // The count must match before the loop, which uses the box's index to read ENGINES; an extra
  // item would read past its end.
  ASSERT_EQ(engines->count(), static_cast<int>(ENGINES.size()));
  for (int i = 0; i < engines->count(); ++i) {
    EXPECT_EQ(engines->itemText(i).toStdString(), ENGINES[i].display_name);
  }
}

// The bullet is checked twice: as text in the style sheet and as the character the style really
// reports for the field. 8226 in decimal and 0x2022 are the same code point.
TEST_F(MainWindowLayout, KeyFieldsAreMaskedWithBullets) {
  open();
  for (QLineEdit* field : {window->google_key_field(), window->deepl_key_field()}) {
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->styleSheet().contains("lineedit-password-character: 8226"));
    EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field), 0x2022);
  }
  EXPECT_EQ(window->search_field()->echoMode(), QLineEdit::Normal);
}

// Headings are four points larger than the text: 18 gives 22, and 24 gives 28. The widgets, the
// font set and the document must all follow the same size.
TEST_F(MainWindowLayout, FontsFollowTheTextSize) {
  open();
  EXPECT_EQ(window->search_field()->font().family(), "Noto Sans CJK JP");
  EXPECT_EQ(window->search_field()->font().pointSize(), 18);
  EXPECT_EQ(window->result_view()->document()->defaultFont().family(), "DejaVu Sans");
  EXPECT_EQ(window->fonts().head.pointSize(), 22);
  EXPECT_TRUE(window->fonts().head.bold());
  EXPECT_TRUE(window->fonts().pos.italic());

  // The new size is set first and then applied; the checks below cover the state after both calls.
  window->set_text_size(24);
  window->apply_size();
  EXPECT_EQ(window->size_label()->text(), "文字 24");
  EXPECT_EQ(window->search_field()->font().pointSize(), 24);
  EXPECT_EQ(window->fonts().head.pointSize(), 28);
  EXPECT_EQ(window->result_view()->document()->defaultFont().pointSize(), 24);
  // The comparison is with the whole file, so changing the size must not write any other choice
  // into it.
  EXPECT_EQ(read_text_file(window->paths().settings), "{\"font_size\": 24}");
}

// Widths are counted in the digit 0 of a font, with an upper bound that leaves room for frame and
// padding. If a zero is 10 pixels wide, a field of 22 characters must measure from 220 to 249
// pixels.
TEST_F(MainWindowLayout, WidthsAreInCharactersOfTheFieldsFont) {
  open();
  const int zero = QFontMetrics(window->fonts().search).horizontalAdvance('0');
  const int search = window->search_field()->width();
  EXPECT_GE(search, 22 * zero);
  EXPECT_LT(search, 22 * zero + 30);
  // The key fields, the engine box and the size button are measured in the application font, not
  // in the search font that follows the text size.
  const int key_zero = QFontMetrics(QApplication::font()).horizontalAdvance('0');
  EXPECT_GE(window->google_key_field()->width(), 22 * key_zero);
  EXPECT_LT(window->google_key_field()->width(), 22 * key_zero + 30);
  EXPECT_EQ(window->deepl_key_field()->width(), window->google_key_field()->width());
  EXPECT_GE(window->engine_box()->width(), 28 * key_zero);
  EXPECT_LT(window->engine_box()->width(), 28 * key_zero + 60);
  EXPECT_GE(window->bigger_button()->width(), 4 * key_zero);
  EXPECT_LT(window->bigger_button()->width(), 4 * key_zero + 30);
}

TEST_F(MainWindowLayout, PaddingsBetweenItems) {
  // Small text, so each row is one line on the offscreen screen (800 wide).
  write_text_file(home.file(".velmori_uk.json"), "{\"font_size\": 10}");
  open();
  // The rows take up the stored size through the event loop, a round for each level.
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  EXPECT_EQ(gap(window->search_field(), window->search_button()), 8);
  EXPECT_EQ(gap(window->search_button(), window->more_button()), 8);
  EXPECT_EQ(gap(window->more_button(), window->count_label()), 12);
  EXPECT_EQ(in_window(window->examples_box()).left(), 8);
  EXPECT_EQ(gap(window->examples_box(), window->keep_english_box()), 10);
  EXPECT_EQ(gap(window->engine_box(), window->remember_keys_box()), 14);
  QLabel* google_label = label_with("Google APIキー:");
  QLabel* deepl_label = label_with("DeepL APIキー:");
  // Stops here if a caption was not found, because gap() and in_window() dereference the pointers.
  ASSERT_TRUE(google_label && deepl_label);
  EXPECT_EQ(in_window(google_label).left(), 8);
  EXPECT_EQ(gap(google_label, window->google_key_field()), 4);
  EXPECT_EQ(gap(window->google_key_field(), deepl_label), 12);
  EXPECT_EQ(gap(deepl_label, window->deepl_key_field()), 4);
  const int width = window->centralWidget()->width();
  // right() + 1 is the first column past the button, so width - 8 leaves a margin of 8 pixels, the
  // same as on the left.
  EXPECT_EQ(in_window(window->export_button()).right() + 1, width - 8);
  EXPECT_EQ(gap(window->bigger_button(), window->export_button()), 16);
  EXPECT_EQ(gap(window->size_label(), window->bigger_button()), 4);
  EXPECT_EQ(gap(window->smaller_button(), window->size_label()), 4);
  EXPECT_EQ(in_window(window->status_label()).left(), 8);
  const QRect view = in_window(window->result_view());
  EXPECT_EQ(view.left(), 8);
  EXPECT_EQ(view.right() + 1, width - 8);
  EXPECT_EQ(view.bottom() + 1, window->centralWidget()->height() - 8);
  // The result area takes the height that the window gains.
  const int before = view.height();
  // All of the extra 100 pixels must go to the result view; a row that stretched as well would
  // take part of them.
  window->resize(window->width(), window->height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(in_window(window->result_view()).height(), before + 100);
}

// One settings file as raw JSON text and the state it must produce. The engine is the expected
// index in the engine box, not its code.
struct StartCase {
  const char* name;
  const char* settings;
  bool examples, keep_en, remember;
  int engine;
};

class StartValues : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartValues, ComeFromTheSettingsFile) {
  write_text_file(home.file(".velmori_uk.json"), GetParam().settings);
  open();
  EXPECT_EQ(window->examples_box()->isChecked(), GetParam().examples);
  EXPECT_EQ(window->keep_english_box()->isChecked(), GetParam().keep_en);
  EXPECT_EQ(window->remember_keys_box()->isChecked(), GetParam().remember);
  EXPECT_EQ(window->engine_box()->currentIndex(), GetParam().engine);
}

// Flags go by truthiness: 0 and an empty list untick, while the text "no" ticks because it is not
// empty. An engine that is unknown or not text falls back to index 0, and a file whose root is not
// an object gives the defaults. The case names become test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, StartValues,
    ::testing::Values(StartCase{"defaults", "{}", true, false, true, 0},
                      StartCase{"stored", R"({"show_examples": 0, "keep_en": "no", "remember_keys": [], "engine": "deepl"})",
                                false, true, false, 3},
                      StartCase{"engine_free", R"({"engine": "free"})", true, false, true, 1},
                      StartCase{"unknown_engine", R"({"engine": "bing"})", true, false, true, 0},
                      StartCase{"engine_not_text", R"({"engine": 2})", true, false, true, 0},
                      StartCase{"not_an_object", "[true]", true, false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The text " 20 " is read as the number 20 and written back as a number in its old place. The
// unknown member and the unknown engine stay as they were, in the same order.
TEST_F(WindowTest, StartUpWritesTheSizeAndKeepsUnknownMembers) {
  write_text_file(home.file(".velmori_uk.json"), R"({"zeta": [1], "font_size": " 20 ", "engine": "bing"})");
  open();
  EXPECT_EQ(window->text_size(), 20);
  EXPECT_EQ(window->size_label()->text(), "文字 20");
  EXPECT_EQ(read_text_file(home.file(".velmori_uk.json")), "{\"zeta\": [1], \"font_size\": 20, \"engine\": \"bing\"}");
}

TEST_F(WindowTest, ExamplesBoxIsMirroredForTheWorker) {
  open();
  EXPECT_TRUE(window->examples_box()->isChecked());
  // The box is changed before the search starts, so the choice applies to this search.
  window->examples_box()->setChecked(false);
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  window->search_field()->setText("猫");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  // The pauses are recorded while the search runs, so the list is complete only once the window is
  // idle.
  ASSERT_TRUE(wait_idle());
  // Without examples no search page is read, so no 0.3 s pause before it.
  EXPECT_EQ(client_pauses.pauses(), std::vector<double>{0.4});
}

TEST_F(WindowTest, SearchFieldHasTheKeyboardFocus) {
  open();
  window->activateWindow();
  // A widget reports keyboard focus only while its window is active, so the check must wait for
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_TRUE(window->search_field()->hasFocus());
}

// Counts what wakes an idle window: layout requests, timers and queued calls.
class WakeCounter : public QObject {
 public:
  // A filter on the application object sees the events of the main thread's objects before they
  // are delivered, so no widget has to be watched by itself. Counting lasts as long as this object
  // lives.
  WakeCounter() { qApp->installEventFilter(this); }
  ~WakeCounter() override { qApp->removeEventFilter(this); }
  int layouts = 0;
  int others = 0;

 protected:
  // Returning false lets each event go on to its receiver, so counting does not change what the
  // window does.
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest) ++layouts;
    if (type == QEvent::Timer || type == QEvent::MetaCall) ++others;
    return false;
  }
};

// Runs at two text sizes, since a layout may settle at one size and keep asking for a new pass at
// another.
TEST_F(WindowTest, AtRestAfterASearchNothingWakesTheWindow) {
  for (int size : {18, 21}) {
    SCOPED_TRACE(size);
    write_text_file(home.file(".velmori_uk.json"), "{\"font_size\": " + std::to_string(size) + "}");
    open();
    search("猫");
    // What the search and the first paint left to lay out runs now.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // Created only after the twenty rounds above, so work left over from the search is not
    // counted.
    WakeCounter wakes;
    // Each pass handles what the one before posted: a layout that re-arms itself shows here.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(wakes.layouts, 0);
    EXPECT_EQ(wakes.others, 0);
    // Closes this window before the next round writes another size and opens a new one. The counts
    // were already checked, so events caused by closing do not matter.
    window.reset();
  }
}

}  // namespace

#include "app/text_size.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>

#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/result_view.h"

namespace {

// A stand-in window with the widgets the size drives. Its own fonts are the
// search field's; every hook call is recorded in order.
struct Window {
  // Builds the widgets first and the TextSize last, because it is handed pointers to them. Nothing
  // is applied here: a test calls apply_size() itself, and install_bindings() as well when it
  // needs keys or the wheel.
  explicit Window(int start) {
    widget.resize(400, 300);
    auto* layout = new QVBoxLayout(&widget);
    search = new QLineEdit(&widget);
    engines = new QComboBox(&widget);
    engines->addItems({"auto", "free"});
    label = new QLabel(&widget);
    smaller = new QPushButton("A－", &widget);
    bigger = new QPushButton("A＋", &widget);
    view = new QTextEdit(&widget);
    for (QWidget* w : std::initializer_list<QWidget*>{search, engines, smaller, label, bigger, view}) {
      layout->addWidget(w);
    }
    // Both hooks capture `this`, so they hold only as long as this Window stays where it was
    // built.
    TextSize::Hooks hooks;
    hooks.set_fonts = [this](int n) {
      calls.push_back("fonts " + std::to_string(n));
      QFont font = search->font();
      font.setPointSize(n);
      search->setFont(font);
    };
    hooks.applied = [this](int n) {
      // The entry reads the application font and the label at the moment of the call, so comparing
      // the string also proves that both were already set when the hook ran.
      calls.push_back("applied " + std::to_string(n) + " ui " +
                      std::to_string(QApplication::font().pointSize()) + " label " +
                      label->text().toStdString());
      stored.push_back(n);
    };
    size = std::make_unique<TextSize>(start, TextSize::Widgets{engines, label, smaller, bigger}, hooks);
  }

  // Shows the window and gives `target` the keyboard focus, as a user would.
  void focus(QWidget* target) {
    widget.show();
    widget.activateWindow();
    // These ASSERTs leave only this helper when they fail; the failure is recorded, but the
    // calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
  }

  // Owns the child widgets that the raw pointers below refer to. Members are destroyed in reverse
  // order, so `size`, declared last, goes first, while the widgets and the two records its hooks
  // use still exist.
  QWidget widget;
  QLineEdit* search;
  QComboBox* engines;
  QLabel* label;
  QPushButton* smaller;
  QPushButton* bigger;
  QTextEdit* view;
  // Hook calls of both kinds in the order they came, for tests that care about sequence.
  std::vector<std::string> calls;
  // The sizes passed to the `applied` hook, one per call, so its length tells how many times the
  // settings would have been written.
  std::vector<int> stored;
  std::unique_ptr<TextSize> size;
};

// Every size a window at text size `n` must show.
void expect_fonts_of(const Window& w, int n) {
  SCOPED_TRACE(n);
  // Taken from the code under test, so this helper checks only that the widgets agree with
  // interface_size(); the numbers themselves are pinned by the table test below. For n = 25 it is
  // 18.
  const int ui = TextSize::interface_size(n);
  EXPECT_EQ(w.size->size(), n);
  EXPECT_EQ(w.search->font().pointSize(), n);
  EXPECT_EQ(QApplication::font().pointSize(), ui);
  // Qt can hold a separate font for a widget class, which wins over the default one, so the
  // default being right says nothing about these.
  for (const char* name : {"QLineEdit", "QTextEdit", "QMenu", "QMenuBar", "QHeaderView"}) {
    EXPECT_EQ(QApplication::font(name).pointSize(), ui) << name;
  }
  EXPECT_EQ(w.engines->font().pointSize(), ui);
  // The drop-down's list is a widget of its own, with its own font, and is checked apart from the
  // closed box.
  EXPECT_EQ(w.engines->view()->font().pointSize(), ui);
  EXPECT_EQ(w.label->text(), QStringLiteral("文字 %1").arg(n));
}

// The ties show the rounding rule: 15 gives 10.5 and goes down to 10, 25 gives 17.5 and goes up to
// 18, 35 gives 24.5 and goes down to 24. Sizes 10 to 13 would fall below 10 and are held there.
TEST(InterfaceSize, MatchesTheTableOverTheWholeRange) {
  struct Run {
    int from, to, size;
  };
  // Seven tenths of n, halves to the even neighbour, never below 10.
  const Run table[] = {{10, 15, 10}, {16, 16, 11}, {17, 17, 12}, {18, 19, 13}, {20, 20, 14},
                       {21, 22, 15}, {23, 23, 16}, {24, 24, 17}, {25, 26, 18}, {27, 27, 19},
                       {28, 29, 20}, {30, 30, 21}, {31, 32, 22}, {33, 33, 23}, {34, 35, 24},
                       {36, 36, 25}, {37, 37, 26}, {38, 39, 27}, {40, 40, 28}};
  int next = TextSize::MIN_SIZE;
  for (const Run& run : table) {
    // Each run must start right after the one before, so a gap or an overlap in the table fails
    // instead of leaving sizes untested.
    ASSERT_EQ(run.from, next);
    for (int n = run.from; n <= run.to; ++n) EXPECT_EQ(TextSize::interface_size(n), run.size) << n;
    next = run.to + 1;
  }
  // Together with the start at MIN_SIZE this proves the table ends exactly at the upper bound.
  EXPECT_EQ(next, TextSize::MAX_SIZE + 1);
}

TEST(TextSize, ApplySetsEveryFontLabelAndDropDown) {
  struct Case {
    int n;
    const char* applied;
  };
  // 15, 25 and 35 are the sizes whose seven tenths end in a half, where ordinary rounding up would
  // give 11 and 25 for the first and last; 18 gives 12.6, hence 13.
  for (Case c : {Case{15, "applied 15 ui 10 label 文字 15"}, Case{25, "applied 25 ui 18 label 文字 25"},
                 Case{35, "applied 35 ui 24 label 文字 35"}, Case{18, "applied 18 ui 13 label 文字 18"}}) {
    Window w(c.n);
    w.size->apply_size();
    expect_fonts_of(w, c.n);
    // The window's fonts first; the settings last, with everything in place.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"fonts " + std::to_string(c.n), c.applied}));
  }
}

// Only QMenu and QHeaderView are given a face here, yet QMenuBar must come out italic and
// QGroupBox bold: the menu bar takes the menu's face and the group box the heading's. The size is
// 21 throughout, seven tenths of 30.
TEST(TextSize, InterfaceFontsKeepTheirFacesAndOnlyChangeSize) {
  // Platform themes give menus and headings faces of their own.
  QFont menu = QApplication::font();
  menu.setItalic(true);
  QFont heading = QApplication::font();
  heading.setBold(true);
  QApplication::setFont(menu, "QMenu");
  QApplication::setFont(heading, "QHeaderView");
  Window w(30);
  w.size->apply_size();
  // Delivers what is still queued, so the label and button fonts read further down have settled.
  QCoreApplication::sendPostedEvents();
  for (const char* name : {"QMenu", "QMenuBar"}) {
    EXPECT_TRUE(QApplication::font(name).italic()) << name;
    EXPECT_EQ(QApplication::font(name).pointSize(), 21) << name;
  }
  for (const char* name : {"QHeaderView", "QGroupBox"}) {
    EXPECT_TRUE(QApplication::font(name).bold()) << name;
    EXPECT_EQ(QApplication::font(name).pointSize(), 21) << name;
  }
  EXPECT_FALSE(QApplication::font().italic());
  EXPECT_FALSE(QApplication::font().bold());
  // Plain widgets take the default font, the drop-down explicitly so.
  EXPECT_FALSE(w.engines->font().italic());
  EXPECT_EQ(w.label->font().pointSize(), 21);
  EXPECT_EQ(w.bigger->font().pointSize(), 21);
}

// Construction alone must neither write the label nor call the `applied` hook, so building the
// control cannot cause a save.
TEST(TextSize, LabelIsEmptyUntilTheFirstApply) {
  Window w(18);
  EXPECT_TRUE(w.label->text().isEmpty());
  EXPECT_TRUE(w.stored.empty());
}

TEST(TextSize, StartUpSizeIsClampedAndStored) {
  struct Case {
    int start, applied;
  };
  for (Case c : {Case{99, 40}, Case{3, 10}, Case{-7, 10}, Case{40, 40}, Case{10, 10}}) {
    Window w(c.start);
    w.size->apply_size();
    expect_fonts_of(w, c.applied);
    // The braces make a list holding the one value, not a vector of that length; a single apply
    // must store once, and store the clamped size rather than the starting one.
    EXPECT_EQ(w.stored, std::vector<int>{c.applied}) << c.start;
  }
}

// A click at a bound changes nothing but still reports the size. From 38, three clicks up give 40,
// 40, 40. From 12, "--+" gives 10, 10, 12: the click lost at the bound is not remembered, so the
// next step counts from 10.
TEST(TextSize, ButtonsStepByTwoStopAtTheBoundsAndStillWriteTheSettings) {
  struct Case {
    int start;
    const char* clicks;       // '+' for "A＋", '-' for "A－"
    std::vector<int> stored;  // the first apply, then one per click
  };
  const Case cases[] = {
      {38, "+++", {38, 40, 40, 40}},
      {11, "--", {11, 10, 10}},
      {12, "--+", {12, 10, 10, 12}},
      {18, "+-+", {18, 20, 18, 20}},
  };
  for (const Case& c : cases) {
    Window w(c.start);
    w.size->apply_size();
    for (const char* click = c.clicks; *click; ++click) {
      QTest::mouseClick(*click == '+' ? w.bigger : w.smaller, Qt::LeftButton);
    }
    EXPECT_EQ(w.stored, c.stored) << c.start << " " << c.clicks;
    // The last stored size must also be the one on show.
    expect_fonts_of(w, c.stored.back());
  }
}

TEST(TextSize, StepsOfOneStopAtTheBounds) {
  Window w(39);
  w.size->apply_size();
  // From 39: 40, held at 40, back to 39, then 39 - 30 = 9 is raised to 10, held at 10, and up to
  // 11. Every call stores, including those that change nothing.
  for (int d : {+1, +1, -1, -30, -1, +1}) w.size->bump(d);
  EXPECT_EQ(w.stored, (std::vector<int>{39, 40, 40, 39, 10, 10, 11}));
}

// Starting at 18 is included because the reset must store again even when the size is already
// right: the count is two in each case, one for the first apply and one for the key.
TEST(TextSize, CtrlZeroGoesBackToEighteen) {
  for (int start : {10, 30, 40, 18}) {
    Window w(start);
    w.size->apply_size();
    w.size->install_bindings();
    w.focus(w.search);
    QTest::keyClick(w.search, Qt::Key_0, Qt::ControlModifier);
    expect_fonts_of(w, 18);
    EXPECT_EQ(QApplication::font().pointSize(), 13);
    EXPECT_EQ(w.stored.size(), 2u);
    // The key was consumed, so no "0" ended up in the field that had the focus.
    EXPECT_TRUE(w.search->text().isEmpty());
  }
}

TEST(TextSize, KeyBindingsActOnceWhileTypingInTheSearchField) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expected;  // from 20
  };
  // The keypad modifier makes no difference to plus and minus, but it does to zero: only the
  // main-row key resets. Shift is optional for plus, and "=" counts as plus. A row expecting 20 is
  // a press the control must not act on.
  const Case cases[] = {
      {"plus", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 21},
      {"plus without shift", Qt::Key_Plus, Qt::ControlModifier, 21},
      {"equals", Qt::Key_Equal, Qt::ControlModifier, 21},
      {"keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 21},
      {"minus", Qt::Key_Minus, Qt::ControlModifier, 19},
      {"keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 19},
      {"keypad zero is not the reset", Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 20},
      {"plus without ctrl", Qt::Key_Plus, Qt::NoModifier, 20},
      {"minus with alt", Qt::Key_Minus, Qt::AltModifier, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(20);
    w.size->apply_size();
    w.size->install_bindings();
    w.focus(w.search);
    QTest::keyClick(w.search, c.key, c.modifiers);
    EXPECT_EQ(w.size->size(), c.expected);
    // The press also travels up to the parents; it must count once.
    EXPECT_EQ(w.stored.size(), c.expected == 20 ? 1u : 2u);
  }
}

TEST(TextSize, KeypadKeysWithCtrlTypeNothingInTheResultView) {
  {
    // Without the bindings the view really types the keypad character, which
    // is what the bindings have to stop.
    Window bare(20);
    bare.focus(bare.view);
    QTest::keyClick(bare.view, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    // Guards the premise of the test: if the view typed nothing even without the bindings, the
    // empty text expected below would prove nothing.
    ASSERT_EQ(bare.view->toPlainText(), "+");
  }
  Window w(20);
  w.size->apply_size();
  w.size->install_bindings();
  w.focus(w.view);
  // The four presses go 20, 21, 20, 19 and then stay at 19: keypad zero neither resets the size
  // nor reaches the view as a character.
  QTest::keyClick(w.view, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(w.view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(w.view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(w.view, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(w.view->toPlainText(), "");
  EXPECT_EQ(w.size->size(), 19);
  // Plain typing is left alone.
  QTest::keyClick(w.view, Qt::Key_Plus, Qt::KeypadModifier);
  QTest::keyClick(w.view, Qt::Key_A);
  EXPECT_EQ(w.view->toPlainText(), "+a");
  EXPECT_EQ(w.size->size(), 19);
}

// Counts the wheel events that get past the application's filters.
class WheelCounter : public QWidget {
 public:
  int seen = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++seen;
    // Accepting ends the event here; an ignored wheel event would be passed on to the parent
    // widget.
    event->accept();
  }
};

// Sends synchronously through the application, so its event filters see the event before `target`
// does and the result can be checked on return. `angle` is in Qt's units, where 120 is one notch
// of a common wheel; the pixel delta is left empty.
bool send_wheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers) {
  const QPointF at(5, 5);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  return QApplication::sendEvent(target, &event);
}

TEST(TextSize, CtrlWheelStepsOncePerEventAndIsConsumed) {
  struct Case {
    const char* name;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    int expected;  // from 20
    bool consumed;
  };
  // Only the sign of the vertical part counts: 15 and 120 both give one step. With Ctrl held, an
  // event without vertical movement is still swallowed, so nothing underneath scrolls; without
  // Ctrl it passes through.
  const Case cases[] = {
      {"up", {0, 120}, Qt::ControlModifier, 21, true},
      {"small up", {0, 15}, Qt::ControlModifier, 21, true},
      {"down", {0, -120}, Qt::ControlModifier, 19, true},
      // Touchpads send them as a gesture starts and ends.
      {"zero changes nothing", {0, 0}, Qt::ControlModifier, 20, true},
      {"sideways changes nothing", {120, 0}, Qt::ControlModifier, 20, true},
      {"with shift too", {0, 120}, Qt::ControlModifier | Qt::ShiftModifier, 21, true},
      {"without ctrl", {0, 120}, Qt::NoModifier, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(20);
    auto* counter = new WheelCounter;
    w.widget.layout()->addWidget(counter);
    w.size->apply_size();
    w.size->install_bindings();
    w.widget.show();
    send_wheel(counter, c.angle, c.modifiers);
    EXPECT_EQ(w.size->size(), c.expected);
    // A consumed event must never reach the widget under the pointer, while the plain one must
    // arrive exactly once.
    EXPECT_EQ(counter->seen, c.consumed ? 0 : 1);
  }
}

// Destroying the control has to undo its bindings, or a later key press would call into an object
// that is gone. The one stored entry is from the first apply.
TEST(TextSize, BindingsStopWithTheObject) {
  Window w(20);
  w.size->apply_size();
  w.size->install_bindings();
  w.focus(w.search);
  w.size.reset();
  QTest::keyClick(w.search, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(w.stored.size(), 1u);
}


// The size control wired into the real window.
class WindowSize : public WindowTest {
 protected:
  std::string settings_file() const { return read_text_file(home.file(".velmori_uk.json")); }
  // A scroll area gets its wheel events at the viewport, the inner widget that shows the content,
  // so that is the target.
  void send_to_view_wheel(int dy) {
    QWidget* viewport = window->result_view()->viewport();
    send_wheel(viewport, QPoint(0, dy), Qt::ControlModifier);
  }
};

TEST_F(WindowSize, StoredSizeIsClampedAtStartUpAndWrittenBack) {
  struct Case {
    const char* stored;
    int size;
  };
  // Numbers are clamped however large they are, and a number in quotes is accepted. An array, an
  // object or a word in quotes falls back to 18, even when there is a number inside it.
  for (Case c : {Case{"99", 40}, Case{"3", 10}, Case{"\"25\"", 25}, Case{"-5", 10}, Case{"1e300", 40},
                 Case{"123456789012345678901234567890", 40}, Case{"[20]", 18}, Case{"\"big\"", 18},
                 Case{"{\"n\": 20}", 18}}) {
    SCOPED_TRACE(c.stored);
    write_text_file(home.file(".velmori_uk.json"), std::string("{\"font_size\": ") + c.stored + "}");
    open();
    EXPECT_EQ(window->text_size(), c.size);
    EXPECT_EQ(window->size_label()->text(), QStringLiteral("文字 %1").arg(c.size));
    EXPECT_EQ(window->fonts().head.pointSize(), c.size + 4);
    EXPECT_EQ(window->search_field()->font().pointSize(), c.size);
    EXPECT_EQ(QApplication::font().pointSize(), TextSize::interface_size(c.size));
    EXPECT_EQ(window->engine_box()->font().pointSize(), TextSize::interface_size(c.size));
    // Compared whole: opening must replace the odd value with the size in use and add no other
    // setting to the file.
    EXPECT_EQ(settings_file(), "{\"font_size\": " + std::to_string(c.size) + "}");
    window.reset();
  }
}

TEST_F(WindowSize, ButtonsAtTheBoundsStillWriteTheSettings) {
  struct Case {
    int start;
    bool bigger;
    int size;
  };
  for (Case c : {Case{40, true, 40}, Case{11, false, 10}, Case{10, false, 10}}) {
    SCOPED_TRACE(c.start);
    write_text_file(home.file(".velmori_uk.json"), "{\"font_size\": " + std::to_string(c.start) + "}");
    open();
    // With the file gone, the check below can only succeed if the click writes it again, even when
    // the size stays at its bound.
    std::filesystem::remove(home.file(".velmori_uk.json"));
    QTest::mouseClick(c.bigger ? window->bigger_button() : window->smaller_button(), Qt::LeftButton);
    EXPECT_EQ(window->text_size(), c.size);
    EXPECT_EQ(settings_file(), "{\"font_size\": " + std::to_string(c.size) + "}");
    window.reset();
  }
}

TEST_F(WindowSize, CheckBoxesGrowWithTheText) {
  write_text_file(home.file(".velmori_uk.json"), "{\"font_size\": 10}");
  open();
  // Asks the style for the width of the box's tick square alone, without its text, using the state
  // the box has at the time of the call.
  const auto box_width = [this] {
    QCheckBox* box = window->remember_keys_box();
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).width();
  };
  const int small = box_width();
  // Fifteen steps of two lead from 10 to exactly 40.
  for (int i = 0; i < 15; ++i) QTest::mouseClick(window->bigger_button(), Qt::LeftButton);
  ASSERT_EQ(window->text_size(), TextSize::MAX_SIZE);
  // The interface fonts reach the widgets through the event loop.
  QCheckBox* box = window->remember_keys_box();
  // The wait only gives the new font up to two seconds to arrive. Its result is ignored because
  // the comparisons below decide.
  QTest::qWaitFor([&] { return box->fontMetrics().height() * 4 / 5 > small; }, 2000);
  const int large = box_width();
  EXPECT_GE(large, small * 3 / 2) << small << " → " << large << ", text " << box->fontMetrics().height();
  EXPECT_GE(large, box->fontMetrics().height() * 3 / 4);
}

// Walks one shown result through the buttons, the wheel and the keys without searching again, from
// the default 18: 20, 21, 20, 19, 20 and back to 18.
TEST_F(WindowSize, ShownRowsFollowEveryWayOfChangingTheSize) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  open();
  search("猫");
  const QString text = view_text();
  ASSERT_TRUE(text.contains("uk:cat"));
  // The text must stay the same while its formats change: headword four points above the body and
  // still bold, colours kept, and the document's default font in step with the rows.
  auto expect_view_at = [&](int n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(window->text_size(), n);
    EXPECT_EQ(view_text(), text);
    const QTextCharFormat head = format_at("猫  【");
    EXPECT_EQ(head.font().pointSize(), n + 4);
    EXPECT_TRUE(head.font().bold());
    EXPECT_EQ(head.foreground().color().name(), "#1f4e8c");
    EXPECT_EQ(format_at("uk:cat").font().pointSize(), n);
    EXPECT_EQ(format_at("uk:cat").foreground().color().name(), "#0b6b3a");
    EXPECT_EQ(window->result_view()->document()->defaultFont().pointSize(), n);
  };

  QTest::mouseClick(window->bigger_button(), Qt::LeftButton);
  expect_view_at(20);
  send_to_view_wheel(120);
  expect_view_at(21);
  send_to_view_wheel(-120);
  // An event without movement sits between two real ones, so a wrong step in either direction
  // would show in the next check.
  send_to_view_wheel(0);
  expect_view_at(20);
  send_to_view_wheel(-120);
  expect_view_at(19);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The bindings must work from whichever field has the focus, and must leave no character in it.
  window->google_key_field()->setFocus();
  QTest::keyClick(window->google_key_field(), Qt::Key_Equal, Qt::ControlModifier);
  expect_view_at(20);
  window->search_field()->setFocus();
  QTest::keyClick(window->search_field(), Qt::Key_0, Qt::ControlModifier);
  expect_view_at(18);
  EXPECT_EQ(window->search_field()->text(), "猫");
  EXPECT_TRUE(window->google_key_field()->text().isEmpty());
  // rfind() from position 0 is a starts-with test; the settings that follow the size are not
  // compared.
  EXPECT_EQ(settings_file().rfind("{\"font_size\": 18, ", 0), 0u) << settings_file();
}

// --- The window's minimum size keeps the controls of the top rows and the status line
// in sight at the current text size; at large sizes the window grows to fit them, as far
// as the screen allows.

class WindowLimits : public WindowSize {
 protected:
  void open_at(int size) {
    write_text_file(home.file(".velmori_uk.json"), "{\"font_size\": " + std::to_string(size) + "}");
    open();
    settle();
  }

  // The rows lay themselves out again, and the window follows, from the event loop.
  static void settle() {
    // Handling one layout event can queue another, so a single round may leave the window halfway;
    // callers measure sizes only after this.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // The part of the screen left for windows, without panels or docks.
  QRect area() const { return window->screen()->availableGeometry(); }

  // Where `w` stands in the window's own coordinates.
  QRect place_of(const QWidget* w) const { return {w->mapTo(window.get(), QPoint(0, 0)), w->size()}; }

  // Controls that must stay whole at the smallest window size. The two key fields and the count
  // label are not among them.
  std::vector<QWidget*> controls() const {
    return {window->search_field(), window->search_button(),     window->more_button(),
            window->examples_box(), window->keep_english_box(),  window->engine_box(),
            window->remember_keys_box(), window->smaller_button(), window->size_label(),
            window->bigger_button(), window->export_button()};
  }

  // Every control whole inside the window, and room for a usual status and a few result lines.
  void expect_usable() {
    settle();
    for (QWidget* w : controls()) {
      EXPECT_TRUE(window->rect().contains(place_of(w)))
          << w->metaObject()->className() << " " << w->objectName().toStdString() << " at "
          << place_of(w).x() << "," << place_of(w).y() << " " << w->width() << "x" << w->height()
          << " in " << window->width() << "x" << window->height();
    }
    const QLabel* status_line = window->status_label();
    EXPECT_TRUE(window->rect().contains(place_of(status_line)));
    // A typical long status in Japanese must fit on the line, measured in the line's own font so
    // that the demand grows with the text.
    EXPECT_GE(status_line->width(),
              status_line->fontMetrics().horizontalAdvance(QStringLiteral("「たべました」20件（Google翻訳（無料））")));
    EXPECT_GE(window->result_view()->height(), 3 * QFontMetrics(window->fonts().body).lineSpacing());
  }
};

TEST_F(WindowLimits, ShrinkingStopsWhereTheControlsStillFit) {
  // The sizes whose rows fit the offscreen screen (800 wide).
  for (int size : {10, 14, 15}) {
    SCOPED_TRACE(size);
    open_at(size);
    // Far smaller than the rows need. Qt holds a resize at the window's minimum size, so the width
    // that results shows where that minimum lies.
    window->resize(86, 249);
    EXPECT_GT(window->width(), 86);
    expect_usable();
    window.reset();
  }
}

TEST_F(WindowLimits, LargerTextGrowsTheWindowAsFarAsTheScreenAllows) {
  open_at(10);
  window->resize(86, 249);
  settle();
  // The smallest window at text size 10, kept to compare with at the end.
  const QSize small = window->size();

  // Rows that still fit the screen: the window grows to them.
  window->set_text_size(15);
  window->apply_size();
  settle();
  // The width may stay as it was, but taller text must make the window higher.
  EXPECT_GE(window->width(), small.width());
  EXPECT_GT(window->height(), small.height());
  expect_usable();

  // The largest size: the window takes what the screen has, and stays on it.
  while (window->text_size() < TextSize::MAX_SIZE) QTest::mouseClick(window->bigger_button(), Qt::LeftButton);
  settle();
  // Uses the frame, not just the content, so the title bar and borders must be on the screen too.
  EXPECT_TRUE(area().contains(window->frameGeometry()));
  EXPECT_EQ(window->frameGeometry().width(), area().width());
  // What the screen cannot hold is cut at the window's edge; the bar keeps its buttons.
  EXPECT_TRUE(window->rect().contains(place_of(window->search_field()).topLeft()));
  EXPECT_TRUE(window->rect().contains(place_of(window->export_button())));

  // Back to small text: the window may shrink again.
  window->set_text_size(10);
  window->apply_size();
  settle();
  window->resize(86, 249);
  // An exact match shows that the minimum went all the way back down after the largest size.
  EXPECT_EQ(window->size(), small);
}

TEST_F(WindowLimits, TheWidthFollowsTheTextSizeBothWays) {
  open_at(10);
  // The width the window opens with, before the test has resized it.
  const int placed = window->width();
  const auto resize_text = [&](int size) {
    window->set_text_size(size);
    window->apply_size();
    // Needed before any width is read, since the rows and the window adjust only once the event
    // loop runs.
    settle();
  };
  resize_text(21);
  const int wide = window->width();
  ASSERT_GT(wide, placed) << "at 21 the rows need more than the placed window";
  EXPECT_TRUE(area().contains(window->frameGeometry()));
  resize_text(10);
  EXPECT_EQ(window->width(), placed) << "smaller text gives the width back";

  // A width the user chose is the one the window returns to.
  window->resize(placed - 20, window->height());
  settle();
  // Read back rather than assumed to be `placed - 20`, because the minimum width may have stopped
  // the resize earlier.
  const int chosen = window->width();
  ASSERT_LT(chosen, placed);
  resize_text(21);
  // The width at 21 depends on what the rows need, not on the width the window had before.
  EXPECT_EQ(window->width(), wide);
  resize_text(10);
  EXPECT_EQ(window->width(), chosen);
  resize_text(TextSize::MAX_SIZE);
  EXPECT_EQ(window->frameGeometry().width(), area().width()) << "never beyond the screen";
  resize_text(10);
  // The chosen width has to survive even a growth that was cut short by the screen.
  EXPECT_EQ(window->width(), chosen);

  // A width narrower than one line needs (the rows wrap) is kept through size changes.
  window->resize(640, window->height());
  settle();
  ASSERT_EQ(window->width(), 640);
  // At 640 the rows already wrap, so larger text adds lines instead of width, and the window must
  // not widen.
  resize_text(21);
  EXPECT_EQ(window->width(), 640);
  resize_text(10);
  EXPECT_EQ(window->width(), 640);
}

// Half of a 1366-px screen: the rows wrap into further lines instead of being cut.
class NarrowWindow : public WindowLimits {
 protected:
  // The rows, top to bottom, each control in its order.
  std::vector<std::vector<QWidget*>> rows() const {
    // Unlike controls(), this also holds the key fields and the count label, since the tests below
    // check position and overlap for everything in the rows.
    return {{window->search_field(), window->search_button(), window->more_button(), window->count_label()},
            {window->examples_box(), window->keep_english_box(), window->engine_box(), window->remember_keys_box()},
            {window->google_key_field(), window->deepl_key_field()},
            {window->smaller_button(), window->size_label(), window->bigger_button(), window->export_button()}};
  }

  // Whole inside every widget it sits in, up to the window: nothing of it is cut.
  void expect_whole(QWidget* w) const {
    // Climbs through each parent in turn, because a control can lie inside the window's rectangle
    // and still be clipped by a smaller container between them.
    for (QWidget* outer = w->parentWidget(); outer; outer = outer->parentWidget()) {
      const QRect in_outer(w->mapTo(outer, QPoint(0, 0)), w->size());
      EXPECT_TRUE(outer->rect().contains(in_outer))
          << w->metaObject()->className() << " at " << in_outer.x() << "," << in_outer.y() << " " << w->width()
          << "x" << w->height() << " in " << outer->metaObject()->className() << " " << outer->width() << "x"
          << outer->height();
      if (outer == window.get()) break;
    }
  }
};

TEST_F(NarrowWindow, At640PixelsEveryControlIsWholeAndNoneCoversAnother) {
  open();  // the default text size
  settle();
  // Both limits must allow 640, or the resize below would be held at a larger width.
  EXPECT_LE(window->minimumSizeHint().width(), 640);
  EXPECT_LE(window->minimumWidth(), 640);
  window->resize(640, window->height());
  settle();
  ASSERT_EQ(window->width(), 640);
  std::vector<QWidget*> all;
  for (const auto& row : rows()) all.insert(all.end(), row.begin(), row.end());
  for (QWidget* w : all) expect_whole(w);
  // Compares each pair once: 14 controls make 91 pairs.
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_FALSE(place_of(all[i]).intersects(place_of(all[j])))
          << all[i]->metaObject()->className() << " " << i << " and " << j;
    }
  }
  expect_usable();
  // Still in reading order: a later row starts below the earlier one.
  const auto& r = rows();
  // Compares the first control of a row with the last one of the row above, which sits on that
  // row's last line when it has wrapped.
  for (std::size_t i = 1; i < r.size(); ++i) EXPECT_GE(place_of(r[i].front()).top(), place_of(r[i - 1].back()).top());
  // Wider again: back to one line per row.
  window->resize(740, window->height());
  settle();
  for (QWidget* w : all) expect_whole(w);
}

TEST_F(NarrowWindow, WhereTheRowsFitEachIsOneLineAsBefore) {
  open_at(10);  // fits the placed window on the offscreen screen
  int above = -1;
  for (const auto& row : rows()) {
    const int middle = place_of(row.front()).center().y();
    EXPECT_GT(middle, above);
    int left = -1;
    for (QWidget* w : row) {
      expect_whole(w);
      // One pixel of slack, since controls of odd and even height cannot share an exact centre.
      EXPECT_NEAR(place_of(w).center().y(), middle, 1) << w->metaObject()->className();
      // Starting beyond the right edge of the control before it proves both the order and that the
      // two do not overlap.
      EXPECT_GT(place_of(w).left(), left);
      left = place_of(w).right();
    }
    // The next row's middle must lie below this edge, which keeps the rows in order from top to
    // bottom.
    above = place_of(row.front()).bottom();
  }
  // The bar stays at the right edge, the other rows at the left.
  EXPECT_NEAR(place_of(window->export_button()).right(), window->width() - 9, 2);
  EXPECT_LE(place_of(window->search_field()).left(), 120);
}

}  // namespace

// The pop-up for what other programs select or copy, the tray and the work a second start hands over.
#include "window_fixture.h"

#include "app/popup_window.h"
#include "app/read_anywhere.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

const char* EDICT_EXCERPT =
    "食べる [たべる] /(v1,vt) to eat/(P)/\n"
    "猫 [ねこ] /(n) cat/(P)/\n"
    "犬 [いぬ] /(n) dog/(P)/\n";

// Puts a ReadAnywhere on a real MainWindow but replaces what it asks the desktop. The lambdas look
// at selection, own, held, pointer and now when called, so a test changes the desktop by assigning
// those members. The clipboard is the application's real one: setText() on it reaches ReadAnywhere
// without a call of changed().
class ReadAnywhereTest : public WindowTest {
 protected:
  // `edit` runs after the defaults are filled in and before ReadAnywhere is built, so it can
  // override what the constructor sees. It is a plain function pointer, so a lambda passed here
  // cannot capture.
  void open_anywhere(void (*edit)(ReadAnywhere::Desktop&) = nullptr) {
    WindowConfig local = config();
    local.service_origin = "";
    // Parsed once here; the loader captures the result by value, since it may run after this
    // method has returned.
    const auto excerpt = LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"));
    local.local_loader = [excerpt] { return excerpt; };
    window = std::make_unique<MainWindow>(local);
    window->show();
    ReadAnywhere::Desktop desktop;
    // Each read is recorded before it is answered, which lets a test prove that a mode was not
    // read at all.
    desktop.read = [this](QClipboard::Mode mode) {
      reads.push_back(mode);
      return mode == QClipboard::Selection ? selection : QGuiApplication::clipboard()->text();
    };
    desktop.own = [this](QClipboard::Mode) { return own; };
    desktop.modifiers = [this] { return held; };
    desktop.pointer = [this] { return pointer; };
    desktop.now = [this] { return now; };
    if (edit) edit(desktop);
    anywhere = std::make_unique<ReadAnywhere>(*window, desktop);
    // With no delay, a started close happens as soon as the event loop runs, but not before, so
    // closing_soon() can still be seen right after a Leave event.
    popup().set_away_delay(0);
  }

  PopupWindow& popup() { return anywhere->popup(); }
  QString popup_text() const { return anywhere->popup().result_view()->document()->toPlainText(); }

  // Returns at once when the pop-up's flow is not busy, which includes a search that is still
  // waiting for its turn; see the test where the two searches wait for each other.
  bool wait_popup_idle() {
    return QTest::qWaitFor([this] { return !popup().flow().state().busy; }, 20000);
  }

  // Another program selects `text` (the primary selection), with the modifiers held.
  void select(const QString& text, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    // The selection and modifiers must be in place before changed(), which sets the verdict and
    // may read both during the call. `own` stays as the test left it.
    selection = text;
    held = modifiers;
    anywhere->changed(QClipboard::Selection);
  }

  void TearDown() override {
    // ReadAnywhere was built on a reference to the window, so it goes before the base class cleans
    // up.
    anywhere.reset();
    WindowTest::TearDown();
  }

  std::unique_ptr<ReadAnywhere> anywhere;
  QString selection;
  bool own = false;
  Qt::KeyboardModifiers held = Qt::NoModifier;
  QPoint pointer{300, 200};
  // Time stands still unless a test adds to it, so intervals between copies or selections do not
  // depend on how fast the test runs.
  scan::Clock::time_point now{std::chrono::hours(1)};
  std::vector<QClipboard::Mode> reads;
};

TEST_F(ReadAnywhereTest, WithEveryOptionOffNothingIsReadAndNoTrayIsShown) {
  open_anywhere();
  // This option starts switched on, so it has to be turned off for the test to have none left.
  anywhere->double_copy_action()->setChecked(false);
  select("食べました");
  QGuiApplication::clipboard()->setText("食べました");
  // The same text twice at the same `now` would count as a double copy if that option were on.
  QGuiApplication::clipboard()->setText("食べました");
  // Lets the event loop run, so that a late reaction would show up in the checks below.
  QTest::qWait(20);
  EXPECT_TRUE(reads.empty());
  EXPECT_FALSE(popup().isVisible());
  EXPECT_FALSE(anywhere->in_tray());
  EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

TEST_F(ReadAnywhereTest, ASelectionWithTheModifierShowsTheDictionaryFormNearThePointer) {
  open_anywhere();
  anywhere->selection_action()->setChecked(true);
  EXPECT_TRUE(window->settings().flag(ReadAnywhere::SCAN_SELECTION, false)) << "kept in the settings";

  select("食べました", Qt::NoModifier);
  EXPECT_EQ(anywhere->last_verdict(), scan::Verdict::no_modifier);
  EXPECT_FALSE(popup().isVisible());

  // Shift in addition to Ctrl is still accepted: the needed modifier may be held together with
  // others.
  select("食べました", Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  // The excerpt has no 食べました, only 食べる, so this heading shows that the inflected form was led back
  // to its dictionary form. The status label keeps the text as selected.
  EXPECT_THAT(popup_text().toStdString(), StartsWith("食べる  【たべる】"));
  EXPECT_THAT(popup().status_label()->text().toStdString(), StartsWith("「食べました」"));
  // The pointer is just inside the pop-up, so leaving it is what closes it.
  EXPECT_TRUE(popup().geometry().contains(pointer)) << popup().geometry().x() << "," << popup().geometry().y();
  // The main window's search is its own.
  EXPECT_EQ(window->state().word, "");
  EXPECT_TRUE(window->state().entries.empty());
}

TEST_F(ReadAnywhereTest, IgnoredSelectionsOpenNothing) {
  open_anywhere();
  anywhere->selection_action()->setChecked(true);
  struct Ignored {
    QString text;
    bool own;
    scan::Verdict verdict;
  };
  // One reason for refusal per row: the 201 characters are all 猫, so only the length is wrong
  // there, and the last row's 猫 is refused only because `own` is true.
  for (const Ignored& c : {Ignored{"no Japanese here", false, scan::Verdict::no_japanese},
                           Ignored{QString(201, QChar(0x732B)), false, scan::Verdict::too_long},
                           Ignored{"猫", true, scan::Verdict::own}}) {
    own = c.own;
    select(c.text);
    EXPECT_EQ(anywhere->last_verdict(), c.verdict) << c.text.left(10).toStdString();
    EXPECT_FALSE(popup().isVisible());
  }
  // The same 猫 opens the pop-up once `own` is false, which confirms the reason for the last
  // refusal.
  own = false;
  select("猫");
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  // Hidden by hand, so that a pop-up seen after the next selection could only have been opened by
  // it. The same word 500 ms later counts as repeated.
  popup().hide();
  now += 500ms;
  select("猫");
  EXPECT_EQ(anywhere->last_verdict(), scan::Verdict::repeated);
  EXPECT_FALSE(popup().isVisible());
}

TEST_F(ReadAnywhereTest, CopyingOpensItAndACopyTwiceWithinASecondOpensItWithTheOptionOff) {
  open_anywhere();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("猫");
  // A single copy is only remembered. The second copy of 猫 comes 300 ms later on the test's clock,
  // within the second, and turns first_copy into open.
  EXPECT_EQ(anywhere->last_verdict(), scan::Verdict::first_copy);
  EXPECT_FALSE(popup().isVisible());
  now += 300ms;
  clipboard->setText("猫");
  EXPECT_EQ(anywhere->last_verdict(), scan::Verdict::open);
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  EXPECT_THAT(popup_text().toStdString(), StartsWith("猫  【ねこ】"));
  popup().hide();

  anywhere->clipboard_action()->setChecked(true);
  EXPECT_TRUE(anywhere->in_tray());
  // Five seconds on and with another word, this cannot be the second half of a double copy: one
  // copy is enough because the clipboard option is on.
  now += 5s;
  clipboard->setText("犬");
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  // A one-kanji search shows the kanji's card first.
  EXPECT_THAT(popup_text().toStdString(), HasSubstr("犬  【いぬ】"));
}

TEST_F(ReadAnywhereTest, OnWaylandTheSelectionIsNeverReadAndThePopupIsCentred) {
  open_anywhere([](ReadAnywhere::Desktop& d) {
    d.wayland = true;
    d.selection = false;
  });
  EXPECT_FALSE(anywhere->selection_action()->isEnabled());
  // Disabling an action does not stop code from checking it, so the option is on here and the
  // refusal has to come from the Wayland check itself.
  anywhere->selection_action()->setChecked(true);
  select("猫");
  EXPECT_EQ(anywhere->last_verdict(), scan::Verdict::wayland);
  // The desktop shortcut's --selection reads the clipboard there.
  QGuiApplication::clipboard()->setText("犬");
  anywhere->handle({instance::Kind::selection, ""});
  // Covers both the select() above and the handed-over request: neither may ask for the primary
  // selection, even though the second one is named after it.
  EXPECT_EQ(std::count(reads.begin(), reads.end(), QClipboard::Selection), 0);
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  EXPECT_THAT(popup_text().toStdString(), StartsWith("犬"));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect::center() rounds to whole pixels, so odd and even sizes can differ by one.
  EXPECT_LE(std::abs(popup().geometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(popup().geometry().center().y() - area.center().y()), 1);
}

TEST_F(ReadAnywhereTest, ThePopupTakesNoFocusFromTheWindowBeingRead) {
  // Qt's offscreen platform activates every window it shows; an X server does what it is asked.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    GTEST_SKIP() << "needs a display server: run with QT_QPA_PLATFORM=xcb under Xvfb";
  }
  open_anywhere();
  anywhere->selection_action()->setChecked(true);
  // A second top-level window of this process stands in for the program being read; the pop-up
  // must leave both its activation and its field's focus alone.
  QWidget reader;
  auto* field = new QLineEdit(&reader);
  reader.show();
  reader.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&reader));
  field->setFocus();
  select("猫");
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  // Activation is reported through events, so a pop-up that takes it late would be noticed only
  // after the loop has run.
  QTest::qWait(20);
  EXPECT_EQ(QApplication::activeWindow(), &reader);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_FALSE(popup().isActiveWindow());
}

TEST_F(ReadAnywhereTest, EscapeThePointerLeavingAndAClickElsewhereCloseItUnlessPinned) {
  open_anywhere();
  anywhere->selection_action()->setChecked(true);
  select("猫");
  ASSERT_TRUE(wait_popup_idle());
  QTest::keyClick(&popup(), Qt::Key_Escape);
  EXPECT_FALSE(popup().isVisible());

  // Another word and two more seconds keep the next selection from being taken for a repetition.
  now += 2s;
  select("犬");
  ASSERT_TRUE(wait_popup_idle());
  QEvent enter(QEvent::Enter);
  QEvent leave(QEvent::Leave);
  // sendEvent() delivers directly and does not run the event loop, so even with a delay of 0 the
  // Enter below arrives before the close can happen and cancels it.
  QApplication::sendEvent(&popup(), &leave);
  EXPECT_TRUE(popup().closing_soon());
  QApplication::sendEvent(&popup(), &enter);  // back within the moment
  EXPECT_FALSE(popup().closing_soon());
  QApplication::sendEvent(&popup(), &leave);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !popup().isVisible(); }, 2000));

  now += 2s;
  select("猫");
  ASSERT_TRUE(wait_popup_idle());
  QTest::mouseClick(window->search_field(), Qt::LeftButton);
  EXPECT_FALSE(popup().isVisible());

  now += 2s;
  select("犬");
  ASSERT_TRUE(wait_popup_idle());
  QTest::mouseClick(popup().pin_button(), Qt::LeftButton);
  ASSERT_TRUE(popup().pinned());
  // Both causes that closed the unpinned pop-up are tried together, and the wait gives a close
  // that was started time to take effect.
  QApplication::sendEvent(&popup(), &leave);
  QTest::mouseClick(window->search_field(), Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_TRUE(popup().isVisible());
  // Pinned, it stays where it is for the next word.
  const QPoint at = popup().pos();
  // An unpinned pop-up would open near the pointer, so moving the pointer by (200, 100) makes an
  // unchanged position meaningful.
  pointer += QPoint(200, 100);
  now += 2s;
  select("猫");
  ASSERT_TRUE(wait_popup_idle());
  EXPECT_EQ(popup().pos(), at);
  EXPECT_THAT(popup_text().toStdString(), StartsWith("猫"));
}

TEST_F(ReadAnywhereTest, OpeningInTheMainWindowSearchesTheWholeSearchThere) {
  open_anywhere();
  anywhere->handle({instance::Kind::popup, "食べました"});
  ASSERT_TRUE(wait_popup_idle());
  QTest::mouseClick(popup().open_button(), Qt::LeftButton);
  EXPECT_FALSE(popup().isVisible());
  ASSERT_TRUE(wait_idle());
  // The window gets the search as it was handed over, not the dictionary form 食べる that the
  // pop-up's result leads to.
  EXPECT_EQ(window->state().word, "食べました");
  EXPECT_EQ(window->search_field()->text(), "食べました");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ReadAnywhereTest, KanjiCardsWorkInsideThePopup) {
  open_anywhere();
  // The kanji data loads in the background; hovering before it is there could leave the card
  // without its kanji.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->kanji_source().loading(); }, 20000));
  anywhere->handle({instance::Kind::popup, "食べました"});
  ASSERT_TRUE(wait_popup_idle());
  ResultView* view = popup().result_view();
  const QTextCursor found = view->document()->find("食べる");
  ASSERT_FALSE(found.isNull());
  QTextCursor probe(view->document());
  probe.setPosition(found.selectionStart());
  const QRect left = view->cursorRect(probe);
  probe.setPosition(found.selectionStart() + 1);
  // cursorRect() gives the edge before a position, so the middle between two neighbouring
  // positions lies on the character: with edges at 10 and 30 the point is x = 20, on 食.
  const QPoint at((left.left() + view->cursorRect(probe).left()) / 2, left.center().y());
  // Starts away from the text, so that the next move really changes the position.
  QTest::mouseMove(view->viewport(), QPoint(1, 1));
  QTest::mouseMove(view->viewport(), at);
  // And straight to the viewport: the offscreen platform does not track the pointer across windows.
  QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  ASSERT_TRUE(QTest::qWaitFor([this] { return popup().kanji_hover()->card_shown(); }, 20000));
  EXPECT_EQ(popup().kanji_hover()->card()->kanji().literal, "食");
  // Reading the card is no reason to close the pop-up.
  EXPECT_TRUE(popup().isVisible());
}

TEST_F(ReadAnywhereTest, HandedOverWorkSearchesInTheWindowOrOpensThePopup) {
  open_anywhere();
  anywhere->handle({instance::Kind::search, "猫"});
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "猫");
  EXPECT_FALSE(popup().isVisible());

  // Set directly and not through select(), so changed() is not called and no modifier is held:
  // only handle() can open the pop-up.
  selection = "犬";
  anywhere->handle({instance::Kind::selection, ""});
  ASSERT_TRUE(popup().isVisible());
  ASSERT_TRUE(wait_popup_idle());
  EXPECT_THAT(popup_text().toStdString(), StartsWith("犬"));
  // Asked for by the user: the options do not matter.
  EXPECT_FALSE(anywhere->selection_action()->isChecked());
}

TEST_F(ReadAnywhereTest, APopupSearchWaitsForTheWindowsSearchAndTheWindowsForThePopups) {
  open_anywhere();
  window->search_field()->setText("猫");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  // Checked before the event loop runs again, so the window's search is surely unfinished when the
  // pop-up's is asked for.
  ASSERT_TRUE(window->state().busy);
  anywhere->handle({instance::Kind::popup, "犬"});
  EXPECT_TRUE(popup().isVisible());
  // The window's busy state ends only in a closure the event loop runs: the Translator is the window's until then.
  EXPECT_FALSE(popup().flow().state().busy);
  // The window has to be waited for first. The pop-up is not busy while its search is held back,
  // so wait_popup_idle() would return immediately.
  ASSERT_TRUE(wait_idle());
  ASSERT_TRUE(wait_popup_idle());
  EXPECT_EQ(popup().flow().state().word, "犬");
  EXPECT_THAT(popup_text().toStdString(), StartsWith("犬"));
}

TEST_F(ReadAnywhereTest, ClosingTheWindowWithTheTrayKeepsTheProgramAndSaysSoOnce) {
  open_anywhere();
  anywhere->clipboard_action()->setChecked(true);
  ASSERT_TRUE(anywhere->in_tray());
  // Without this, closing the last visible window would make Qt end the program despite the tray
  // icon.
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  window->close();
  EXPECT_FALSE(window->isVisible());
  // The flag lives in the settings, which is how the message is remembered as already given.
  EXPECT_TRUE(window->settings().flag(ReadAnywhere::TRAY_TOLD, false));
  // Still searching: the window's worker results are not dropped.
  anywhere->handle({instance::Kind::search, "猫"});
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(wait_idle());
  EXPECT_THAT(window->status_label()->text().toStdString(), StartsWith("「猫」"));
  // The tray gone with the option, a hidden window comes back.
  window->close();
  anywhere->clipboard_action()->setChecked(false);
  EXPECT_FALSE(anywhere->in_tray());
  EXPECT_TRUE(window->isVisible());
  // The quit setting belongs to the whole application, so leaving the tray has to put it back.
  EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

}  // namespace

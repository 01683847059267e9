/*
 * Shows a search in a small window of its own that comes up without taking the keyboard. look_up()
 * places and shows the window, then hands the text to _start(), which runs it in the pop-up's own
 * SearchFlow, parks it in _waiting while a search runs, or leaves a retry with the wait_turn hook.
 * Rows and status come back through the callbacks given to the flow, and its finished callback
 * starts the parked text. The ways of closing only hide the window, so the flow and its state
 * serve the next look-up.
 */
#include "app/popup_window.h"

#include "app/poster.h"
#include "app/result_view.h"
#include "app/status_texts.h"
#include "app/text_styles.h"
#include "app/word_links.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int POPUP_WIDTH = 520;
constexpr int POPUP_HEIGHT = 380;
// The pointer stays just inside the pop-up's top edge: leaving it is what closes it.
constexpr int POINTER_INSET = 12;

// The time from a look-up to the first paint of its rows: QT_LOGGING_RULES="velmori.popup.debug=true".
Q_LOGGING_CATEGORY(popup_timing, "velmori.popup", QtWarningMsg)

bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

PopupWindow::PopupWindow(SearchSources sources, const AppFonts& fonts, std::string error_log_path, Hooks hooks)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      _poster(std::make_shared<Poster>(this)),
      _hooks(std::move(hooks)),
      _fonts(fonts) {
  setObjectName("popup");
  // The program being read keeps the keyboard: shown without activating.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A pop-up left open never keeps the program running on its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QString::fromUtf8(OPEN_TEXT));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  _status = new QLabel;
  // The label's width hint is ignored, so a long status is cut instead of widening the window.
  _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _open = new QPushButton(QString::fromUtf8(OPEN_TEXT));
  _open->setFlat(true);
  _open->setCursor(Qt::PointingHandCursor);
  _pin = new QToolButton;
  _pin->setText(QString::fromUtf8(PIN_TEXT));
  _pin->setToolTip(QStringLiteral("閉じないように固定"));
  _pin->setCheckable(true);
  top->addWidget(_status, 1);
  top->addWidget(_open);
  top->addWidget(_pin);
  column->addLayout(top);
  _view = new ResultView(TextStyles(_fonts));
  _view->setReadOnly(true);
  _view->set_button_font(QApplication::font());
  column->addWidget(_view, 1);
  resize(POPUP_WIDTH, POPUP_HEIGHT);

  // These callbacks read _flow and _hover, which are still null here, so no search may start
  // before the constructor has set both.
  SearchFlow::View view;
  view.status = [this](const std::string& text) { _set_status(text); };
  view.shown_status = [this] { return _status->text().toStdString(); };
  view.show = [this](const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus) {
    _painting = _timing.isValid();
    if (_painting) qCDebug(popup_timing, "rows after %lld ms", static_cast<long long>(_timing.elapsed()));
    const SearchState& state = _flow->state();
    _view->show_page({&rows, state.notice, focus, state.done, state.busy, _flow->sources().source->has_examples(),
                      _flow->shows_names()});
  };
  // Empty but set, because calling a std::function without a target throws.
  view.refresh = [] {};
  view.prepare = [this] { _hooks.prepare(); };
  view.keep_english = [this] { return _hooks.keep_english(); };
  view.examples = [this] { return _hooks.examples(); };
  view.searched = [this](const std::string&) { _view->set_split_unfolded(false); };
  view.finished = [this] {
    _hover->refresh(true);
    _hooks.finished();
    // _waiting is emptied before _start() runs, since _start() may park the text there again;
    // clearing it afterwards would lose that text.
    if (auto next = std::exchange(_waiting, std::nullopt)) _start(*next);
  };
  _flow = std::make_unique<SearchFlow>(std::move(sources), _poster, std::move(error_log_path), std::move(view));

  const auto open_main = [this] {
    // Empty until something has been searched; then there is nothing to hand over and the pop-up
    // stays.
    const std::string word = _flow->state().word;
    if (word.empty()) return;
    if (!pinned()) hide();
    _hooks.open_in_main(word);
  };
  connect(_open, &QPushButton::clicked, this, open_main);
  // The first portion only: the rest is the main window's.
  connect(_view, &ResultView::more_requested, this, open_main);
  _links = new WordLinks(_view);
  connect(_links, &WordLinks::word_clicked, this, [this](const QString& word) {
    if (word == QLatin1String(ResultView::UNFOLD_LINK)) {
      _view->set_split_unfolded(true);
      return;
    }
    look_up(word.toStdString(), std::nullopt);
  });
  // Taken from the member, as the constructor's parameter has been moved from.
  _hover = new KanjiHover(_view, _hooks.kanji);
  _hover->set_fonts(_fonts.body, _fonts.japanese);

  _away.setSingleShot(true);
  _away.setInterval(AWAY_MS);
  // The pin and the card are checked when the time is up, so pinning or opening a kanji card
  // during the delay still keeps the window.
  connect(&_away, &QTimer::timeout, this, [this] {
    if (!pinned() && !_hover->card_shown()) hide();
  });
  // Presses in the program's other windows reach this object only through a filter on the
  // application.
  qApp->installEventFilter(this);
  if (popup_timing().isDebugEnabled()) _view->viewport()->installEventFilter(this);
}

PopupWindow::~PopupWindow() {
  // The destructor's body runs before any member goes, so the poster is shut while the flow and
  // the widgets still exist.
  _poster->shut();
  qApp->removeEventFilter(this);
}

// Starts the clock only when the logging category is on, so a valid _timing elsewhere also means
// that timing is logged.
void PopupWindow::time_from_now() {
  if (popup_timing().isDebugEnabled()) _timing.start();
}

bool PopupWindow::pinned() const { return _pin->isChecked(); }

void PopupWindow::set_pinned(bool on) { _pin->setChecked(on); }

void PopupWindow::set_fonts(const AppFonts& fonts) {
  _fonts = fonts;
  _view->set_styles(TextStyles(_fonts));
  _hover->set_fonts(_fonts.body, _fonts.japanese);
}

void PopupWindow::look_up(const std::string& text, std::optional<QPoint> pointer) {
  const std::string word = SearchFlow::searched_text(text);
  if (word.empty()) return;
  // A mark older than a moment belongs to a change that opened nothing.
  if (!_timing.isValid() || _timing.elapsed() > 1000) time_from_now();
  if (_timing.isValid()) qCDebug(popup_timing, "text read after %lld ms", static_cast<long long>(_timing.elapsed()));
  // A pinned pop-up stays where the user left it.
  if (!isVisible() || !pinned()) _place(pointer);
  // A close still pending from an earlier leave would otherwise hide the new look-up.
  _away.stop();
  show();
  raise();
  _start(text);
}

void PopupWindow::_start(const std::string& text) {
  if (_flow->state().busy) {
    // One place only: a later text replaces the one waiting, so of three quick look-ups the first
    // and the last run.
    _waiting = text;
    return;
  }
  // Held by the window's flow or the kanji cards, which may outlive the pop-up.
  const auto retry = [popup = QPointer<PopupWindow>(this), text] {
    if (popup && popup->isVisible()) popup->_start(text);
  };
  if (_hooks.wait_turn && _hooks.wait_turn(retry)) {
    _set_status(status_text::searching(SearchFlow::searched_text(text)));
    return;
  }
  _flow->search(text);
}

void PopupWindow::_place(std::optional<QPoint> pointer) {
  const QScreen* screen = pointer && !on_wayland() ? QGuiApplication::screenAt(*pointer) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The size must fit the area first: std::clamp below needs a lower bound no greater than the
  // upper one.
  const QSize size = this->size().boundedTo(area.size());
  // Wayland lets no client place a window or know the pointer: the middle of the screen.
  QPoint at = pointer && !on_wayland() ? *pointer - QPoint(POINTER_INSET, POINTER_INSET)
                                       : area.center() - QPoint(size.width() / 2, size.height() / 2);
  // QRect::right() is left + width - 1, hence the + 1. In an area 1920 wide from 0, a pointer at x
  // 1900 gives 1888, and a 520 wide window is held at 1919 + 1 - 520 = 1400.
  at.setX(std::clamp(at.x(), area.left(), area.right() + 1 - size.width()));
  at.setY(std::clamp(at.y(), area.top(), area.bottom() + 1 - size.height()));
  resize(size);
  move(at);
}

void PopupWindow::_set_status(const std::string& text) {
  _status->setText(QString::fromStdString(text));
  // The tooltip carries the whole text when the label has cut it.
  _status->setToolTip(QString::fromStdString(text));
}

void PopupWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PopupWindow::enterEvent(QEnterEvent* event) {
  _away.stop();
  QWidget::enterEvent(event);
}

void PopupWindow::leaveEvent(QEvent* event) {
  if (!pinned()) _away.start();
  QWidget::leaveEvent(event);
}

// Whichever way the window is hidden, the timer and the kanji card are dealt with here.
void PopupWindow::hideEvent(QHideEvent* event) {
  _away.stop();
  _hover->hide_card();
  QWidget::hideEvent(event);
}

// The event comes on gaining activation as well as on losing it; isActiveWindow() tells the two
// apart.
void PopupWindow::changeEvent(QEvent* event) {
  // Given the focus by a click, then left for another window: done with.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !pinned() &&
      !_hover->card_shown()) {
    hide();
  }
  QWidget::changeEvent(event);
}

bool PopupWindow::eventFilter(QObject* watched, QEvent* event) {
  if (_painting && watched == _view->viewport() && event->type() == QEvent::Paint) {
    _painting = false;
    qCDebug(popup_timing, "change to painted rows: %lld ms (painted at %lld ms since the epoch)",
            static_cast<long long>(_timing.elapsed()), static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    // Ends this measurement, so rows shown later without a new mark are not timed.
    _timing.invalidate();
  }
  // An application filter also sees objects that are not widgets, so the type test must come
  // before the cast. The press is not swallowed and still reaches its target.
  if (event->type() == QEvent::MouseButtonPress && isVisible() && !pinned() && watched->isWidgetType()) {
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (window != this && window != _hover->card()) hide();
  }
  return QWidget::eventFilter(watched, event);
}

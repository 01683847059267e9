/*
 * Searches the text of a view and marks the matches in it, from a small bar laid over the view or
 * in a strip above it. _refresh() collects the matches in document order, _step() moves the
 * current one, and both end in _show(), which paints the marks, selects the current match and
 * updates the counter. A current index of -1 means that no match is chosen; text changes bring
 * this state about, and the next step then starts from the view's cursor.
 */
#include "app/find_bar.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

const QColor MATCH_BACKGROUND("#fff0a0");
const QColor CURRENT_BACKGROUND("#ffb347");
constexpr int MARGIN = 4;

QToolButton* tool_button(const QString& text, const QString& tip) {
  auto* button = new QToolButton;
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // A click on a button leaves the keyboard focus in the field, so typing and Enter go on working.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

FindBar::FindBar(QTextEdit* view) : QFrame(view), _view(view) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  _field = new QLineEdit;
  _field->setPlaceholderText(QStringLiteral("ページ内検索"));
  _field->setClearButtonEnabled(true);
  _count = new QLabel;
  _previous = tool_button(QStringLiteral("▲"), QStringLiteral("前へ (Shift+Enter)"));
  _next = tool_button(QStringLiteral("▼"), QStringLiteral("次へ (Enter)"));
  _close = tool_button(QStringLiteral("✕"), QStringLiteral("閉じる (Esc)"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
  row->setSpacing(MARGIN);
  row->addWidget(_field);
  row->addWidget(_count);
  row->addWidget(_previous);
  row->addWidget(_next);
  row->addWidget(_close);

  connect(_field, &QLineEdit::textChanged, this, [this] { _refresh(true); });
  connect(_previous, &QToolButton::clicked, this, &FindBar::find_previous);
  connect(_next, &QToolButton::clicked, this, &FindBar::find_next);
  connect(_close, &QToolButton::clicked, this, &FindBar::close_bar);
  // A new page, a restyle or typing in the view moves the matches.
  connect(_view->document(), &QTextDocument::contentsChanged, this, [this] {
    // While the bar is hidden, changes must not bring the marks back; open() searches anew
    // instead.
    if (isVisible()) _refresh(false);
  });
  _field->installEventFilter(this);
  _view->installEventFilter(this);
  hide();
}

void FindBar::open() {
  _place();
  show();
  raise();
  _field->setFocus(Qt::ShortcutFocusReason);
  _field->selectAll();
  _refresh(true);
}

void FindBar::close_bar() {
  // Hidden first, so that resizes and text changes from here on neither place the bar nor refresh
  // the matches. The view's cursor is left alone, so the last match stays selected.
  hide();
  if (_room) _room(0);
  _matches.clear();
  _current = -1;
  _view->setExtraSelections({});
  _view->setFocus(Qt::OtherFocusReason);
}

void FindBar::find_next() { _step(true); }
void FindBar::find_previous() { _step(false); }

void FindBar::_refresh(bool move) {
  _matches.clear();
  _current = -1;
  const QString needle = _field->text();
  if (!needle.isEmpty()) {
    QTextDocument* doc = _view->document();
    // Each search goes on after the end of the last match, so matches don't overlap: "aa" is found
    // twice in "aaaa". At MAX_MATCHES the search stops, and the counter then shows that limit as
    // the total.
    for (QTextCursor found = doc->find(needle, 0); !found.isNull() && _matches.size() < MAX_MATCHES;
         found = doc->find(needle, found)) {
      _matches.push_back(found);
    }
  }
  if (move && !_matches.empty()) {
    // The start of the selection, not its end: with "ab" selected at 10 to 12, typing on to "abc"
    // finds the same place again at 10. With no match at or after this point, the first one is
    // taken.
    const int from = _view->textCursor().selectionStart();
    _current = 0;
    for (std::size_t i = 0; i < _matches.size(); ++i) {
      if (_matches[i].selectionStart() >= from) {
        _current = static_cast<int>(i);
        break;
      }
    }
  }
  _show();
}

void FindBar::_step(bool forward) {
  if (_matches.empty()) return;
  const int n = static_cast<int>(_matches.size());
  if (_current < 0) {
    // After a change of the text, go on from where the view's cursor stands.
    const int at = _view->textCursor().selectionStart();
    // The fallback when no match lies on the wanted side, so the search wraps around. With matches
    // at 5, 20 and 40 and the cursor at 25, forward takes 40 and backward 20; with the cursor at
    // 50, forward wraps to 5.
    _current = forward ? 0 : n - 1;
    for (int i = 0; i < n; ++i) {
      const int k = forward ? i : n - 1 - i;
      const int start = _matches[k].selectionStart();
      if (forward ? start >= at : start < at) {
        _current = k;
        break;
      }
    }
  } else {
    // Adding n - 1 steps back by one without going negative: from 0 of 3, (0 + 2) % 3 gives 2, the
    // last match.
    _current = (_current + (forward ? 1 : n - 1)) % n;
  }
  _show();
}

void FindBar::_show() {
  QList<QTextEdit::ExtraSelection> marks;
  marks.reserve(static_cast<qsizetype>(_matches.size()));
  for (std::size_t i = 0; i < _matches.size(); ++i) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = _matches[i];
    mark.format.setBackground(static_cast<int>(i) == _current ? CURRENT_BACKGROUND : MATCH_BACKGROUND);
    marks.append(mark);
  }
  // Replaces the whole earlier set, so an empty list also clears old marks.
  _view->setExtraSelections(marks);
  if (_current >= 0) {
    // Selecting the match also makes it the starting point of the next _refresh(true).
    _view->setTextCursor(_matches[_current]);
    _view->ensureCursorVisible();
  }
  // With no match chosen, _current + 1 is 0, so the counter reads "0/7" for seven matches.
  _count->setText(_field->text().isEmpty()
                      ? QString()
                      : QStringLiteral("%1/%2").arg(_current + 1).arg(_matches.size()));
}

void FindBar::_place() {
  // A narrow view or a large text squeezes the field, never past the view.
  const QRect area = _view->viewport()->geometry();
  const QSize wanted = sizeHint();
  // In a viewport 300 pixels wide, a wanted width of 340 is cut to 292, provided the minimum isn't
  // larger.
  resize(std::max(minimumSizeHint().width(), std::min(wanted.width(), area.width() - 2 * MARGIN)), wanted.height());
  if (_room) {
    // In its strip above the text: the viewport moves down by the strip's height.
    const int strip = height() + 2 * MARGIN;
    _room(strip);
    // The top comes from the view's own contents, not from the viewport, which the strip has
    // pushed down. QRect::right() is the last pixel inside, hence the + 1 for a gap of exactly
    // MARGIN.
    move(area.right() - width() - MARGIN + 1, _view->contentsRect().top() + MARGIN);
    return;
  }
  move(area.right() - width() - MARGIN + 1, area.top() + MARGIN);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  // The bar takes the view's font, so a new text size resizes it too.
  if (watched == _view && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) && isVisible()) {
    _place();
  } else if (watched == _field && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      _step(!key->modifiers().testFlag(Qt::ShiftModifier));
      // Enter is used up here and doesn't reach the field; other keys pass through.
      return true;
    }
  }
  return false;
}

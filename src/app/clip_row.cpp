#include "app/clip_row.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

ClipRow::ClipRow(QLayout* row, Anchor anchor, QWidget* parent)
    : QWidget(parent), _inner(new QWidget(this)), _anchor(anchor) {
  _inner->setLayout(row);
  _inner->installEventFilter(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ClipRow::sizeHint() const { return _inner->sizeHint(); }

QSize ClipRow::minimumSizeHint() const { return {0, _inner->minimumSizeHint().height()}; }

int ClipRow::needed_width() const {
  // Before the window is first shown its rows' layouts miss their widgets' changes. Once
  // shown the widgets tell their layout themselves, and invalidating it here would post a
  // new layout request each time the last one is answered: a loop that never rests.
  if (!_inner->isVisible()) _inner->layout()->invalidate();
  return _inner->minimumSizeHint().width();
}

void ClipRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place();
}

bool ClipRow::eventFilter(QObject* watched, QEvent* event) {
  // Font changes alter what the row needs: follow them.
  if (watched == _inner && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    _place();
    if (relaid) relaid();
  }
  return QWidget::eventFilter(watched, event);
}

void ClipRow::_place() {
  const int needed = needed_width();
  const int w = std::max(width(), needed);
  const int x = _anchor == Anchor::Right ? width() - w : 0;
  _inner->setGeometry(x, 0, w, height());
}

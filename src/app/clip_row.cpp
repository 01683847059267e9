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

void ClipRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place();
}

bool ClipRow::eventFilter(QObject* watched, QEvent* event) {
  // Font changes alter what the row needs: follow them.
  if (watched == _inner && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    _place();
  }
  return QWidget::eventFilter(watched, event);
}

void ClipRow::_place() {
  const int needed = _inner->minimumSizeHint().width();
  const int w = std::max(width(), needed);
  const int x = _anchor == Anchor::Right ? width() - w : 0;
  _inner->setGeometry(x, 0, w, height());
}

#include "app/window_fit.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void WindowFit::place() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  _window->resize(std::min(1000, area.width() - 60), std::min(780, area.height() - 120));
  _chosen_width = _window->width();
  _window->move(area.left() + 20, area.top() + 20);
}

void WindowFit::fit_later() {
  if (_pending) return;
  _pending = true;
  QMetaObject::invokeMethod(
      _window,
      [this] {
        _pending = false;
        fit();
      },
      Qt::QueuedConnection);
}

void WindowFit::fit() {
  // Never larger than the screen: there the rows wrap instead.
  const QScreen* screen = _window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize decorations = _window->frameGeometry().size() - _window->size();
  const QSize least = _least().boundedTo(area.size() - decorations);
  const int natural = std::min(_natural(), area.width() - decorations.width());
  _fitting = true;
  _window->setMinimumSize(least);
  if (_window->isVisible()) {
    // Rows shown in one line stay so; rows the user chose to wrap stay wrapped.
    const bool one_line = _window->width() >= _last_natural;
    _last_natural = natural;
    const int wanted = std::max(_chosen_width, one_line ? std::max(natural, least.width()) : least.width());
    if (wanted != _window->width()) _window->resize(wanted, _window->height());
  }
  _fitting = false;

  if (!_window->isVisible()) return;
  // A window that grew past the screen's edge moves back onto it.
  const QRect frame = _window->frameGeometry();
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top()) _window->move(x, y);
}

void WindowFit::resized() {
  if (!_fitting) _chosen_width = _window->width();
}

/*
 * Turns key presses and mouse buttons into calls of the functions in Actions. The constructor
 * binds the keys as shortcuts of the window and then puts this object on the application as an
 * event filter, which handles the mouse. Every member of Actions must be set, as they are called
 * unchecked.
 */
#include "app/reader_keys.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>

ReaderKeys::ReaderKeys(QWidget* window, Actions actions) : QObject(window), _window(window), _actions(std::move(actions)) {
  const auto bind = [window](const QKeySequence& keys, const std::function<void()>& action) {
    auto* shortcut = new QShortcut(keys, window);
    // The lambda holds its own copy of the action.
    connect(shortcut, &QShortcut::activated, window, [action] { action(); });
  };
  bind(QKeySequence(Qt::ALT | Qt::Key_Left), _actions.back);
  bind(QKeySequence(Qt::Key_Back), _actions.back);
  bind(QKeySequence(Qt::ALT | Qt::Key_Right), _actions.forward);
  bind(QKeySequence(Qt::Key_Forward), _actions.forward);
  bind(QKeySequence(Qt::CTRL | Qt::Key_L), _actions.focus_search);
  bind(QKeySequence(Qt::Key_Escape), _actions.escape);
  bind(QKeySequence(Qt::CTRL | Qt::Key_F), _actions.find);
  bind(QKeySequence(Qt::CTRL | Qt::Key_Return), _actions.more_or_search);
  bind(QKeySequence(Qt::CTRL | Qt::Key_Enter), _actions.more_or_search);
  // Command+Q on macOS. Closing the window ends the program.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
  quit->setContext(Qt::ApplicationShortcut);
  connect(quit, &QShortcut::activated, window, &QWidget::close);
  // Mouse events go to the child widget under the pointer, so a filter on the window alone would
  // miss them.
  qApp->installEventFilter(this);
}

bool ReaderKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A quick second press arrives as a double click, so two fast clicks go back twice.
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == _window) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton || button == Qt::ForwardButton) {
      button == Qt::BackButton ? _actions.back() : _actions.forward();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

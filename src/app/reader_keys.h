#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The window's reader keys (Alt+← and Alt+→ with the keyboard's own back and forward keys,
// Ctrl+L, Escape, Ctrl+F, Ctrl+Return, Ctrl+Q for the whole program) and the mouse's back
// and forward buttons anywhere in the window.
class ReaderKeys : public QObject {
 public:
  struct Actions {
    std::function<void()> back;
    std::function<void()> forward;
    std::function<void()> focus_search;
    std::function<void()> escape;
    std::function<void()> find;
    std::function<void()> more_or_search;
  };

  // The shortcuts belong to `window`; Ctrl+Q closes it.
  ReaderKeys(QWidget* window, Actions actions);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _window;
  Actions _actions;
};

#pragma once

#include <QSize>

#include <functional>

class QWidget;

// A window as small as its contents allow and as wide as the user made it: larger text widens
// it to keep the rows in one line, smaller text gives the width back, and it never grows past
// the screen's edge. A window the user made narrower than one line needs keeps its width and
// its rows wrap.
class WindowFit {
 public:
  // `least` is the smallest size that shows the contents whole, `natural` the width that shows
  // them unwrapped.
  WindowFit(QWidget* window, std::function<QSize()> least, std::function<int()> natural)
      : _window(window), _least(std::move(least)), _natural(std::move(natural)) {}

  // The first size and place on the primary screen.
  void place();
  // Once, after the contents have settled.
  void fit_later();
  void fit();
  // A width the user gives the window is kept as the one it returns to.
  void resized();

 private:
  QWidget* _window;
  std::function<QSize()> _least;
  std::function<int()> _natural;
  int _last_natural = 0;  // the unwrapped width at the last fit
  bool _pending = false;
  int _chosen_width = 0;  // the window's width when the contents need no more
  bool _fitting = false;  // the window is being sized to its contents, not by the user
};

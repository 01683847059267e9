#pragma once

#include <QWidget>

#include <functional>

class QLayout;

// Holds one row of the window. When the window is narrower than the row needs, the row
// keeps its natural width and is cut at one edge, instead of forcing the window wider
// (at large text sizes the rows can be wider than the screen).
class ClipRow : public QWidget {
 public:
  enum class Anchor { Left, Right };

  ClipRow(QLayout* row, Anchor anchor, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The width at which nothing of the row is cut.
  int needed_width() const;
  // Called once the row has laid itself out again: what it needs may have changed.
  std::function<void()> relaid;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place();

  QWidget* _inner;
  Anchor _anchor;
};

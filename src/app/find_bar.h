#pragma once

#include <QFrame>
#include <QTextCursor>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

// A small bar over the top right corner of a text view that finds text in
// it: every match highlighted, the current one more strongly and selected.
// The highlights are extra selections, so the text's own formats stay.
class FindBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int MAX_MATCHES = 5000;

  explicit FindBar(QTextEdit* view);
  // Gives the bar a strip of its own above the view's text (`room` sets the strip's height
  // in pixels, 0 when closed), so it never covers a line; without it the bar floats over
  // the top right corner.
  void set_room(std::function<void(int height)> room) { _room = std::move(room); }

  // Shows the bar with its text selected and the focus in it.
  void open();
  // Hides the bar and its highlights.
  void close_bar();
  void find_next();
  void find_previous();

  QLineEdit* field() const { return _field; }
  QLabel* count_label() const { return _count; }
  QToolButton* next_button() const { return _next; }
  QToolButton* previous_button() const { return _previous; }
  QToolButton* close_button() const { return _close; }
  const std::vector<QTextCursor>& matches() const { return _matches; }
  // The index of the current match, or -1.
  int current() const { return _current; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Finds all matches again; with `move`, the first one from the view's
  // cursor on becomes the current one.
  void _refresh(bool move);
  void _step(bool forward);
  void _show();
  void _place();

  QTextEdit* _view;
  QLineEdit* _field;
  QLabel* _count;
  QToolButton* _previous;
  QToolButton* _next;
  QToolButton* _close;
  std::vector<QTextCursor> _matches;
  int _current = -1;
  std::function<void(int)> _room;
};

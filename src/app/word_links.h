#pragma once

#include "view/display_rows.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QTextFormat>

#include <optional>
#include <string>
#include <vector>

class QTextEdit;
class QWidget;

// A stretch of a part's text; `word` is what a click on it searches, empty
// for plain text.
struct LinkPiece {
  std::string text;
  std::string word;
  bool operator==(const LinkPiece&) const = default;
};

// Words that a click looks up: the headword of a head row, each form of an
// other-forms row, each word of a cross-reference note and each word of a
// split text's row. The pieces of
// one part, in order, make up its whole text.
std::vector<LinkPiece> link_pieces(const DisplayRow& row, std::size_t part_index);

// The word to search for a form or cross-reference as shown: without its
// 【reading】 and without a trailing sense number.
std::string search_word_of(const std::string& shown);

// Makes the fragments of a text view that carry LINK_PROPERTY clickable:
// a hand cursor over them, and a press and release in place, with nothing
// selected and no second click following, reports the word. Everything
// else (selecting, dragging, typing) stays the view's own.
class WordLinks : public QObject {
  Q_OBJECT

 public:
  static constexpr int LINK_PROPERTY = QTextFormat::UserProperty + 2;

  explicit WordLinks(QTextEdit* view);

  // The word of the link under a point of the view's viewport, or empty.
  QString link_at(const QPoint& viewport_pos) const;
  // Time left for a second click that turns the first into a selection.
  void set_click_delay(int ms) { _click.setInterval(ms); }
  // A click waits out that time before it reports its word.
  bool click_pending() const { return _click.isActive(); }

 signals:
  void word_clicked(const QString& word);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _hover(const QPoint& pos);

  QTextEdit* _view;
  QWidget* _viewport;
  std::optional<QPoint> _pressed_at;
  QString _pressed_word;
  QString _pending_word;
  QTimer _click;
  bool _over_link = false;
  QCursor _normal_cursor;
};

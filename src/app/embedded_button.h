#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSizeF>
#include <QTextCursor>
#include <QTextObjectInterface>

class QTextEdit;

// A real push button that sits inside the text flow of a text view: an object
// character reserves its size plus padding, and the button, a child of the
// viewport, is moved onto that character whenever the layout or the scroll
// position changes. At most one exists per view.
class EmbeddedButton : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr int OBJECT_TYPE = QTextFormat::UserObject + 1;
  static constexpr int PAD_X = 4;
  static constexpr int PAD_Y = 8;

  explicit EmbeddedButton(QTextEdit* view);

  // Inserts the object character at the cursor and creates the button.
  QPushButton* insert(QTextCursor& cursor, const QString& text, bool enabled);
  // Destroys the button, if any.
  void remove();
  QPushButton* button() const { return _button; }
  // Where the object character stands in document coordinates, or an empty
  // rectangle when there is none.
  QRectF object_rect() const;

  void set_font(const QFont& font);
  void reposition();

  QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos,
                  const QTextFormat& format) override;

 signals:
  void clicked();

 private:
  bool _object_present() const;
  QSizeF _reserved() const;

  QTextEdit* _view;
  QPointer<QPushButton> _button;
  QTextCursor _anchor;
  QFont _font;
};
